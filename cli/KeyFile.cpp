/*
 * Writes a new key file without ever replacing an existing name. The key is written to a temporary
 * file in the target directory, either unnamed or under a hidden name, then set to mode 0600,
 * written and synced. It is then linked under the final name; the link fails if that name exists.
 * A hidden name is then unlinked and its pending-removal record cleared. Last, the directory is
 * synced.
 */
#include "cli/KeyFile.h"

#include "cli/Descriptor.h"
#include "cli/PathName.h"
#include "cli/SignalCleanup.h"
#include "cli/TempFile.h"
#include "document/Failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::cli {

void WriteNewKeyFile(const std::string& path, std::string_view bytes, bool unnamedFiles)
{
    const std::string dir = DirName(path);
    const std::string base = BaseName(path);
    const Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0)
        throw Failure::FromErrno(path, errno);
    // Refused before anything is written; the link below refuses it for good.
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a symlink there count as existing, even a dangling one.
    if (::fstatat(dirFd.Get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        throw Failure(path, "ya existe; sigilo-cli no escribe una clave encima de otro archivo");
    std::string hidden;
    Fd file = CreateTemporary(dirFd.Get(), dir, unnamedFiles, hidden, path);
    const auto dropHidden = [&] {
        if (!hidden.empty()) {
            ::unlinkat(dirFd.Get(), hidden.c_str(), 0);
            ClearPendingRemoval();
        }
    };
    try {
        if (::fchmod(file.Get(), 0600) != 0)
            throw Failure::FromErrno(path, errno);
        WriteAll(file.Get(), bytes, path);
        if (::fsync(file.Get()) != 0)
            throw Failure::FromErrno(path, errno);
        bool linked = false;
        if (hidden.empty()) { // the unnamed file gets its name straight away
            const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
            // On a failure other than EEXIST, the path through /proc is retried with AT_EMPTY_PATH
            // on the descriptor itself.
            linked = ::linkat(AT_FDCWD, self.c_str(), dirFd.Get(), base.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                     (errno != EEXIST && ::linkat(file.Get(), "", dirFd.Get(), base.c_str(), AT_EMPTY_PATH) == 0);
        } else {
            linked = ::linkat(dirFd.Get(), hidden.c_str(), dirFd.Get(), base.c_str(), 0) == 0;
        }
        if (!linked)
            throw Failure::FromErrno(path, errno);
        try {
            CloseChecked(file, path);
        } catch (...) {
            ::unlinkat(dirFd.Get(), base.c_str(), 0);
            throw;
        }
    } catch (...) {
        dropHidden();
        throw;
    }
    dropHidden();
    // EINVAL from fsync on the directory is tolerated.
    if (::fsync(dirFd.Get()) != 0 && errno != EINVAL)
        throw Failure::FromErrno(path, errno);
}

} // namespace sigilo::cli
