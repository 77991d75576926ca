#pragma once

#include <sys/stat.h>

#include <string>

namespace sigilo {

// Gives a new file that is about to replace another (open as to, owned by
// this process, not yet in place) what decides who may reach the old one,
// the file at from that old describes:
// - its owner and group, where this process may set them; when the group
//   cannot be kept, the group's permissions are cleared instead (in the mode
//   and in the ACL), so no other group gains access;
// - its permissions, never set-user-ID or set-group-ID;
// - its POSIX access ACL;
// - its user.* and security.* extended attributes.
// Throws Failure for name when any of these cannot be copied: the caller
// then fails before replacing rather than widen access.
void CopyAccess(const std::string& from, const struct stat& old, int to, const std::string& name);

} // namespace sigilo
