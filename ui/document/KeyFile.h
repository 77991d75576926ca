#pragma once

#include <QString>

#include <string_view>

namespace sigilo::ui {

// Writes a key file: through a temporary file beside path, readable and
// writable by its owner only (0600) before a byte is written, that replaces
// path only once complete. Throws Failure with the reason.
void SaveKeyFile(const QString& path, std::string_view bytes);

} // namespace sigilo::ui
