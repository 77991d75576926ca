/*
 * Splits and resolves paths for deciding where an output lands. It splits a path into folder and
 * last name, maps descriptor names to their numbers, and follows symbolic links to the name they
 * finally reach.
 */
#include "cli/PathName.h"

#include "document/Failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace sigilo::cli {

std::string DirName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "a/b" gives "a", "/x" gives "/", and "x" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // "a/b" gives "b"; "a/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int DescriptorName(const std::string& path)
{
    // These three names map to 0, 1 and 2 without looking at the file system.
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        // The prefix must be followed by something: "/dev/fd/" alone gives -1.
        if (path.rfind(prefix, 0) == 0 && path.size() > prefix.size()) {
            char* end = nullptr;
            const long fd = std::strtol(path.c_str() + prefix.size(), &end, 10);
            // The whole rest must parse: "/dev/fd/3x" fails on end, and "/dev/fd/-1" fails on the
            // sign check.
            if (*end == '\0' && fd >= 0 && fd <= INT_MAX)
                return static_cast<int>(fd);
        }
    }
    return -1;
}

std::string FollowLinks(const std::string& path, const std::string& name)
{
    std::string p = path;
    // After 40 links the walk stops with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        if (DescriptorName(p) >= 0)
            return p;
        struct stat st {};
        // A name that does not exist ends the walk, so a target still to be created is returned as
        // reached.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::array<char, PATH_MAX> buf{};
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0)
            throw Failure::FromErrno(name, errno);
        // A result that fills the buffer may have been cut short, so it is refused as too long.
        if (static_cast<std::size_t>(n) == buf.size())
            throw Failure::FromErrno(name, ENAMETOOLONG);
        std::string target(buf.data(), static_cast<std::size_t>(n));
        // An absolute target replaces the path; a relative one is taken from the link's folder:
        // "d/l" pointing to "t" gives "d/t".
        if (target.front() == '/') {
            p = std::move(target);
        } else {
            std::string next = DirName(p);
            next += '/';
            next += target;
            p = std::move(next);
        }
    }
    throw Failure::FromErrno(name, ELOOP);
}

} // namespace sigilo::cli
