#pragma once

#include <string>
#include <string_view>

namespace sigilo::cli {

// Writes a new key file at path, mode 0600, whole or not at all: the bytes go
// into an unnamed file beside it (a hidden name where the file system has
// none), synced, and are then linked in under path, which must not exist
// yet: a key is never put over another file. Throws Failure for path.
// unnamedFiles false acts as on a file system without unnamed files (for
// tests).
void WriteNewKeyFile(const std::string& path, std::string_view bytes, bool unnamedFiles = true);

} // namespace sigilo::cli
