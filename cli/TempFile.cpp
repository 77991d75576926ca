/*
 * Creates temporary files with O_TMPFILE where the folder's file system allows it. Otherwise it
 * uses a name from TempName, tried with O_EXCL until one is free. Each name is registered with
 * SignalCleanup before the try, so a signal can still remove a file just created. NameUnnamed
 * later links an unnamed file into the folder under such a name. Spool asks for an unnamed file
 * and unlinks a named one at once, so its data lives only as long as its descriptor.
 */
#include "cli/TempFile.h"

#include "cli/SignalCleanup.h"
#include "document/Failure.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace sigilo::cli {
namespace {

// A short random name, the same length whatever the target's name.
std::string TempName()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 12> random{};
    // When getrandom does not fill all 12 bytes, std::rand fills them instead; O_EXCL still
    // refuses a name that is taken.
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
        for (auto& r : random)
            r = static_cast<unsigned char>(std::rand());
    std::string name = ".sigilo-";
    for (const unsigned char r : random)
        name.push_back(kAlphabet[r % (sizeof kAlphabet - 1)]);
    return name;
}

// Tries fresh names until make(name) makes something under one (true) or
// fails otherwise than by finding the name taken. Each name is registered
// for removal before the try, and forgotten again if it was not ours.
template <typename Make>
std::string UnderFreshName(const std::string& dirPath, const std::string& failureName, Make make)
{
    // After 100 names that were all taken, the failure is reported as EEXIST.
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = TempName();
        std::string path = dirPath;
        path += '/';
        path += name;
        // Registered before make, so a signal after the file is created still removes it. It is
        // cleared on failure, since that name may belong to another file.
        SetPendingRemoval(path);
        if (make(name))
            return name;
        const int err = errno;
        ClearPendingRemoval();
        if (err != EEXIST)
            throw Failure::FromErrno(failureName, err);
    }
    throw Failure::FromErrno(failureName, EEXIST);
}

// These errors mean this folder cannot hold an unnamed file, so a named one is made instead.
bool NoUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT; }

} // namespace

std::string TempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return dir && *dir ? dir : "/tmp";
}

Fd CreateTemporary(int dirFd, const std::string& dirPath, bool unnamed, std::string& name,
                   const std::string& failureName)
{
    name.clear();
    if (unnamed) {
        Fd fd(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd.Get() >= 0)
            return fd;
        if (!NoUnnamedFiles(errno))
            throw Failure::FromErrno(failureName, errno);
    }
    Fd fd;
    name = UnderFreshName(dirPath, failureName, [&](const std::string& candidate) {
        fd = Fd(::openat(dirFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        return fd.Get() >= 0;
    });
    return fd;
}

std::string NameUnnamed(int fd, int dirFd, const std::string& dirPath, const std::string& failureName)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return UnderFreshName(dirPath, failureName, [&](const std::string& name) {
        // The link is tried first through /proc/self/fd, then with AT_EMPTY_PATH on the descriptor
        // itself.
        return ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0;
    });
}

Spool::Spool() : name_("archivo temporal en " + TempFolder())
{
    const std::string dir = TempFolder();
    const Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0)
        throw Failure::FromErrno(name_, errno);
    std::string named;
    fd_ = CreateTemporary(dirFd.Get(), dir, true, named, name_);
    // The name is removed at once and its registration dropped, because the file has no name left
    // to clean up.
    if (!named.empty()) { // named for an instant only
        ::unlinkat(dirFd.Get(), named.c_str(), 0);
        ClearPendingRemoval();
    }
}

void Spool::Rewind()
{
    if (::lseek(fd_.Get(), 0, SEEK_SET) != 0)
        throw Failure::FromErrno(name_, errno);
}

} // namespace sigilo::cli
