#pragma once

#include "protect/SecureBytes.h"

#include <QString>

#include <string_view>

namespace sigilo::ui {

// A key file's whole bytes, read straight into guarded memory (a key file
// may hold a key as it is). Only a regular file of a key file's size is
// read. Throws Failure with the reason.
[[nodiscard]] protect::SecureBytes ReadKeyFile(const QString& path);

// Writes a key file: through a temporary file beside path, readable and
// writable by its owner only (0600) before a byte is written, that replaces
// path only once complete. Throws Failure with the reason.
void SaveKeyFile(const QString& path, std::string_view bytes);

} // namespace sigilo::ui
