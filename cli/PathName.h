#pragma once

#include <string>

// What a path names, as sigilo-cli resolves it.
namespace sigilo::cli {

[[nodiscard]] std::string DirName(const std::string& path);
[[nodiscard]] std::string BaseName(const std::string& path);

// The descriptor a name such as /dev/stdout or /dev/fd/3 stands for, or -1.
[[nodiscard]] int DescriptorName(const std::string& path);

// Follows symbolic links from path to the name they lead to (which may not
// exist yet). Stops at a descriptor name, which is a stream. Throws Failure
// for name.
[[nodiscard]] std::string FollowLinks(const std::string& path, const std::string& name);

} // namespace sigilo::cli
