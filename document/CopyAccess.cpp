#include "document/CopyAccess.h"

#include "document/Failure.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace sigilo {
namespace {

bool NotSupported(int err) { return err == ENOTSUP || err == ENOSYS; }

// An ACL freed when done with.
class Acl {
public:
    explicit Acl(acl_t acl) : acl_(acl) {}
    ~Acl()
    {
        if (acl_)
            acl_free(acl_);
    }
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
    [[nodiscard]] acl_t Get() const { return acl_; }

private:
    acl_t acl_;
};

[[noreturn]] void FailToCopy(const std::string& name, const std::string& what, int err)
{
    throw Failure(name, "no se puede dar al archivo nuevo " + what + " del anterior: " + SystemCause(err));
}

// Owner and group where this process may set them (the owner as root, the
// group also to one this user belongs to). True when the group is the old one.
bool KeepOwner(const struct stat& old, int to)
{
    if (::fchown(to, old.st_uid, old.st_gid) != 0)
        (void)::fchown(to, static_cast<uid_t>(-1), old.st_gid);
    struct stat now {};
    return ::fstat(to, &now) == 0 && now.st_gid == old.st_gid;
}

// The names of from's extended attributes, each followed by a NUL.
std::string AttributeNames(const std::string& from, const std::string& name)
{
    std::string names;
    while (true) {
        const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
        if (size < 0) {
            if (NotSupported(errno))
                return {};
            FailToCopy(name, "los atributos extendidos", errno);
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) // else it grew meanwhile: again
            FailToCopy(name, "los atributos extendidos", errno);
    }
}

// The value of an attribute of a file (fd, or path when fd is -1); false
// when it has none.
bool AttributeValue(int fd, const std::string& path, const char* attribute, std::vector<char>& value)
{
    while (true) {
        const ssize_t size =
            fd >= 0 ? ::fgetxattr(fd, attribute, nullptr, 0) : ::getxattr(path.c_str(), attribute, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, attribute, value.data(), value.size())
                                    : ::getxattr(path.c_str(), attribute, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// The user.* and security.* attributes (the ones a process may set; trusted.*
// needs more, and system.* are the ACLs, copied on their own). One the new
// file already has with the same value (a security label the system gave it)
// is left as it is; security.evm only the kernel writes.
void CopyAttributes(const std::string& from, int to, const std::string& name)
{
    const std::string names = AttributeNames(from, name);
    std::vector<char> value;
    std::vector<char> present;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* attribute = names.c_str() + at;
        const std::string_view a(attribute);
        if ((a.rfind("user.", 0) != 0 && a.rfind("security.", 0) != 0) || a == "security.evm")
            continue;
        if (!AttributeValue(-1, from, attribute, value)) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            FailToCopy(name, "el atributo extendido " + std::string(a), errno);
        }
        if (AttributeValue(to, {}, attribute, present) && present == value)
            continue;
        if (::fsetxattr(to, attribute, value.data(), value.size(), 0) != 0)
            FailToCopy(name, "el atributo extendido " + std::string(a), errno);
    }
}

// The access ACL (its minimal form is the mode itself). Where the group was
// not kept, the owning group's entry loses its permissions.
void CopyAcl(const std::string& from, int to, bool groupKept, const std::string& name)
{
    const Acl acl(acl_get_file(from.c_str(), ACL_TYPE_ACCESS));
    if (!acl.Get()) {
        if (NotSupported(errno))
            return;
        FailToCopy(name, "la lista de control de acceso (ACL)", errno);
    }
    if (!groupKept) {
        acl_entry_t entry = nullptr;
        for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl.Get(), which, &entry) == 1; which = ACL_NEXT_ENTRY) {
            acl_tag_t tag = ACL_UNDEFINED_TAG;
            acl_permset_t permissions = nullptr;
            if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_GROUP_OBJ && acl_get_permset(entry, &permissions) == 0)
                acl_clear_perms(permissions);
        }
    }
    if (acl_set_fd(to, acl.Get()) == 0)
        return;
    const int err = errno;
    mode_t mode = 0;
    if (NotSupported(err) && acl_equiv_mode(acl.Get(), &mode) == 0)
        return; // nothing beyond the mode
    FailToCopy(name, "la lista de control de acceso (ACL)", err);
}

} // namespace

void CopyAccess(const std::string& from, const struct stat& old, int to, const std::string& name)
{
    const bool groupKept = KeepOwner(old, to);
    // Attributes before the mode: a read-only mode would stop user.* ones.
    CopyAttributes(from, to, name);
    mode_t mode = old.st_mode & 01777;
    if (!groupKept)
        mode &= ~static_cast<mode_t>(070);
    if (::fchmod(to, mode) != 0)
        throw Failure::FromErrno(name, errno);
    CopyAcl(from, to, groupKept, name);
}

} // namespace sigilo
