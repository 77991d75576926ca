#include "cli/ReplacedFile.h"

#include "cli/PathName.h"
#include "cli/SignalCleanup.h"
#include "cli/TempFile.h"
#include "document/Failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::cli {

ReplacedFile::ReplacedFile(std::string name, const std::string& target, const std::optional<struct stat>& old,
                           bool unnamedFiles)
    : Output(std::move(name)), dir_(DirName(target)), base_(BaseName(target)), old_(old)
{
    dirFd_ = Fd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd_.Get() < 0)
        throw Failure::FromErrno(Name(), errno);
    file_ = CreateTemporary(dirFd_.Get(), dir_, unnamedFiles, linkName_, Name());
}

ReplacedFile::~ReplacedFile()
{
    if (!linkName_.empty()) {
        ClearPendingRemoval();
        ::unlinkat(dirFd_.Get(), linkName_.c_str(), 0);
    }
}

void ReplacedFile::Write(std::string_view data) { WriteAll(file_.Get(), data, Name()); }

void ReplacedFile::KeepOwnerAndMode()
{
    const int fd = file_.Get();
    mode_t mode = 0;
    if (old_) {
        // Owner and group where this process may set them (as root).
        if (::fchown(fd, old_->st_uid, old_->st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old_->st_gid);
        mode = old_->st_mode & 01777; // never set-user-ID or set-group-ID
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        throw Failure::FromErrno(Name(), errno);
}

void ReplacedFile::Commit()
{
    KeepOwnerAndMode();
    if (::fsync(file_.Get()) != 0)
        throw Failure::FromErrno(Name(), errno);
    if (linkName_.empty()) // give it a name beside the target, then move it over
        linkName_ = NameUnnamed(file_.Get(), dirFd_.Get(), dir_, Name());
    CloseChecked(file_, Name());
    if (::renameat(dirFd_.Get(), linkName_.c_str(), dirFd_.Get(), base_.c_str()) != 0)
        throw Failure::FromErrno(Name(), errno);
    ClearPendingRemoval();
    linkName_.clear();
    // The new name itself must survive a power cut too.
    if (::fsync(dirFd_.Get()) != 0 && errno != EINVAL)
        throw Failure::FromErrno(Name(), errno);
}

} // namespace sigilo::cli
