/*
 * Replaces a regular file whole through a temporary file made in the target's own directory, so
 * the final rename never leaves that directory. The constructor checks write access, opens the
 * directory and creates the temporary. Write fills the temporary, and Commit sets its access,
 * syncs it, names it if it is unnamed, renames it over the target and syncs the directory. Until
 * Commit succeeds, the destructor removes any named temporary and drops its pending removal on a
 * signal.
 */
#include "cli/ReplacedFile.h"

#include "cli/PathName.h"
#include "cli/Report.h"
#include "cli/SignalCleanup.h"
#include "cli/TempFile.h"
#include "document/CopyAccess.h"
#include "document/Failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::cli {

ReplacedFile::ReplacedFile(std::string name, const std::string& target, const std::optional<struct stat>& old,
                           bool unnamedFiles, int noticeFd)
    : Output(std::move(name)), target_(target), dir_(DirName(target)), base_(BaseName(target)), old_(old),
      noticeFd_(noticeFd)
{
    // As ">" and cp would, and not only after the whole run.
    if (old_ && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        // EACCES gets a plain message of its own; any other errno, such as ENOENT when the file
        // has vanished, is reported by FromErrno.
        if (errno == EACCES)
            throw Failure(Name(), "Permiso denegado: el archivo está protegido contra escritura");
        throw Failure::FromErrno(Name(), errno);
    }
    // Every later fstatat, renameat and unlinkat is relative to this descriptor, so they all act
    // in the directory opened here.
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

void ReplacedFile::KeepAccess()
{
    if (old_) {
        CopyAccess(target_, *old_, file_.Get(), Name());
        return;
    }
    // The umask can only be read by setting it, so it is set to 0 and restored at once; a new file
    // then gets 0666 less the mask, e.g. mask 022 gives 0644, as a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file_.Get(), 0666 & ~mask) != 0)
        throw Failure::FromErrno(Name(), errno);
}

void ReplacedFile::SayOtherLinks(nlink_t links) const
{
    if (links < 2)
        return;
    // The count includes the name being replaced: st_nlink 3 means 2 other names keep the old
    // contents.
    const nlink_t others = links - 1;
    Say(noticeFd_, others == 1
                       ? Name() + ": sustituido; su otro nombre (un enlace duro) sigue con el contenido anterior"
                       : Name() + ": sustituido; sus otros " + std::to_string(others) +
                             " nombres (enlaces duros) siguen con el contenido anterior");
}

void ReplacedFile::Commit()
{
    KeepAccess();
    if (::fsync(file_.Get()) != 0)
        throw Failure::FromErrno(Name(), errno);
    if (linkName_.empty()) // give it a name beside the target, then move it over
        linkName_ = NameUnnamed(file_.Get(), dirFd_.Get(), dir_, Name());
    CloseChecked(file_, Name());
    struct stat replaced {};
    // Taken before the rename, and without following links, because afterwards the name points at
    // the new file; if it fails, only the notice is skipped.
    const bool hadLinks = ::fstatat(dirFd_.Get(), base_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0;
    if (::renameat(dirFd_.Get(), linkName_.c_str(), dirFd_.Get(), base_.c_str()) != 0)
        throw Failure::FromErrno(Name(), errno);
    // The temporary name is gone after the rename, so neither a signal nor the destructor may try
    // to remove it.
    ClearPendingRemoval();
    linkName_.clear();
    // The new name itself must survive a power cut too.
    if (::fsync(dirFd_.Get()) != 0 && errno != EINVAL)
        throw Failure::FromErrno(Name(), errno);
    // old_ says the target existed when the output was opened, and hadLinks says the pre-rename
    // stat worked.
    if (hadLinks && old_)
        SayOtherLinks(replaced.st_nlink);
}

} // namespace sigilo::cli
