#pragma once

#include <string>
#include <string_view>

namespace sigilo::cli {

// Writes a new key file at path, mode 0600, whole or not at all: the bytes go
// into an unnamed file beside it (a hidden name where the file system has
// none), synced, and are then linked in under path, which must not exist
// yet: a key is never put over another file. Throws Failure for path.
void WriteNewKeyFile(const std::string& path, std::string_view bytes);

} // namespace sigilo::cli
