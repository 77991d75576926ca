/*
 * Provides POSIX file plumbing: owned descriptors, complete reads and writes, and spools in an
 * unnamed temporary file. Input reads its whole source once, keeping a head, a line count and, for
 * a non-regular stream, a spooled copy, then rewinds for Source. Output picks one of three ways at
 * construction: writing after the old end of a regular file behind a stream, spooling for any
 * other stream and copying at Commit, or writing a new file beside the target and renaming it over
 * the target at Commit. Shared globals hold a temporary name and a stream's old length, which the
 * handler set by InstallSignalHandling removes or cuts back on a fatal signal, as the destructor
 * does when Commit never ran.
 */
#include "cli/PosixFile.h"

#include "document/Failure.h"
#include "document/FileForm.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sigilo::cli {
namespace {

// Turns an errno value into a Failure with its system text; [[noreturn]] lets callers end without
// a return.
[[noreturn]] void Fail(const std::string& name, int err) { throw Failure(name, std::strerror(err)); }

// The named temporary file that exists right now, for the signal handler.
// Written only outside the handler, with signals of interest not blocked:
// the flag is set after the name is complete and cleared before it changes.
std::array<char, PATH_MAX + 1> g_pendingPath{};
// The handler reads only this flag and the array; the array's extra byte holds the terminator.
volatile std::sig_atomic_t g_pending = 0;

void SetPending(const std::string& path)
{
    // Cleared first so a signal arriving during the copy never sees a half-written path.
    g_pending = 0;
    // A path this long is not registered, so the handler leaves such a file in place.
    if (path.size() >= g_pendingPath.size())
        return;
    std::memcpy(g_pendingPath.data(), path.c_str(), path.size() + 1);
    g_pending = 1;
}

void ClearPending() { g_pending = 0; }

// A stream written in place, to be cut back to its old length.
volatile std::sig_atomic_t g_truncateFd = -1;
off_t g_truncateTo = 0;

void SetPendingTruncate(int fd, off_t length)
{
    // Same ordering: the descriptor is hidden while the length changes and is set last.
    g_truncateFd = -1;
    g_truncateTo = length;
    g_truncateFd = fd;
}

void ClearPendingTruncate() { g_truncateFd = -1; }

// Uses only unlink and ftruncate, which may run in a handler, then restores the default action and
// raises again, so the process ends by the same signal.
extern "C" void RemovePendingAndDie(int sig)
{
    if (g_pending)
        ::unlink(g_pendingPath.data());
    if (g_truncateFd >= 0)
        (void)::ftruncate(g_truncateFd, g_truncateTo);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// A short random name, the same length whatever the target's name.
std::string TempName()
{
    // 12 random bytes each pick one of these 62 characters, giving a 20-character name: byte 200
    // gives 200 % 62 = 14, which is 'O'.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 12> random{};
    // If getrandom does not fill all 12 bytes, rand supplies them.
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
        for (auto& r : random)
            r = static_cast<unsigned char>(std::rand());
    std::string name = ".sigilo-";
    for (const unsigned char r : random)
        name.push_back(kAlphabet[r % (sizeof kAlphabet - 1)]);
    return name;
}

std::string TempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return dir && *dir ? dir : "/tmp";
}

std::string DirName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// These errors are taken to mean O_TMPFILE is unavailable here, so a named file is used instead.
bool NoUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT; }

// A new file (mode 0600) in the folder dirFd (at dirPath): unnamed where the
// file system has unnamed files and unnamed is asked; else under a fresh
// hidden name, put in name and registered for removal on the catchable
// signals. -1 with errno set on failure.
int CreateTemporary(int dirFd, const std::string& dirPath, bool unnamed, std::string& name)
{
    name.clear();
    int fd = unnamed ? ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    // A success, or a failure of another kind such as EACCES, is returned without the named
    // fallback.
    if (fd >= 0 || (unnamed && !NoUnnamedFiles(errno)))
        return fd;
    // O_EXCL makes an existing name fail with EEXIST instead of opening it; 100 collisions end
    // with EEXIST.
    for (int tries = 0; tries < 100; ++tries) {
        std::string candidate = TempName();
        std::string path = dirPath;
        path += '/';
        path += candidate;
        // Registered before the open, so there is no moment when the created file exists
        // unregistered.
        SetPending(path);
        fd = ::openat(dirFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = std::move(candidate);
            return fd;
        }
        const int err = errno;
        ClearPending(); // the name is not ours
        if (err != EEXIST) {
            errno = err;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// The descriptor a name such as /dev/stdout or /dev/fd/3 stands for, or -1.
int DescriptorName(const std::string& path)
{
    // The fixed names map to 0, 1 and 2 without touching the file system.
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.rfind(prefix, 0) == 0 && path.size() > prefix.size()) {
            char* end = nullptr;
            const long fd = std::strtol(path.c_str() + prefix.size(), &end, 10);
            if (*end == '\0' && fd >= 0 && fd <= INT_MAX)
                return static_cast<int>(fd);
        }
    }
    return -1;
}

// Follows symbolic links from path to the name they lead to (which may not
// exist yet). Stops at a descriptor name, which is a stream.
std::string FollowLinks(const std::string& path, const std::string& name)
{
    std::string p = path;
    // After 40 hops, Fail reports ELOOP; a descriptor name or a name that is not a link ends the
    // walk.
    for (int hops = 0; hops < 40; ++hops) {
        if (DescriptorName(p) >= 0)
            return p;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::array<char, PATH_MAX> buf{};
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0)
            Fail(name, errno);
        if (static_cast<std::size_t>(n) == buf.size())
            Fail(name, ENAMETOOLONG);
        std::string target(buf.data(), static_cast<std::size_t>(n));
        // A relative target is joined to the link's folder.
        if (target.front() == '/') {
            p = std::move(target);
        } else {
            std::string next = DirName(p);
            next += '/';
            next += target;
            p = std::move(next);
        }
    }
    Fail(name, ELOOP);
}

} // namespace

Fd& Fd::operator=(Fd&& other) noexcept
{
    // The self-check keeps a self-move from closing its own descriptor.
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

// After Release, closing the descriptor is up to the caller.
int Fd::Release() noexcept { return std::exchange(fd_, -1); }

void Fd::Reset() noexcept
{
    // fd_ is cleared before the close, so it never names a closed number.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

// Keeps reading until size bytes arrive or the data ends, retrying EINTR, so a short count means
// the end of the data.
std::size_t ReadSome(int fd, char* to, std::size_t size, const std::string& name)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, to + done, size - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Fail(name, errno);
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void WriteAll(int fd, std::string_view data, const std::string& name)
{
    while (!data.empty()) {
        const ssize_t w = ::write(fd, data.data(), data.size());
        if (w < 0) {
            if (errno == EINTR)
                continue;
            Fail(name, errno);
        }
        // A partial write continues from where it stopped.
        data.remove_prefix(static_cast<std::size_t>(w));
    }
}

bool SameFile(int a, int b)
{
    struct stat sa {};
    struct stat sb {};
    // Compares device and inode; false if either fstat fails.
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Spool::Spool() : name_("archivo temporal en " + TempFolder())
{
    const std::string dir = TempFolder();
    const Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string named;
    const int fd = dirFd.Get() < 0 ? -1 : CreateTemporary(dirFd.Get(), dir, true, named);
    if (fd < 0)
        Fail(name_, errno);
    // A named fallback is unlinked at once, so the spool lives only through its descriptor, and
    // nothing is left for the handler to remove.
    if (!named.empty()) { // named for an instant only
        ::unlinkat(dirFd.Get(), named.c_str(), 0);
        ClearPending();
    }
    fd_ = Fd(fd);
}

void Spool::Rewind()
{
    // lseek returns the new offset, so anything but 0 is a failure.
    if (::lseek(fd_.Get(), 0, SEEK_SET) != 0)
        Fail(name_, errno);
}

Input::Input(const std::string& path, int stdinFd) : name_(path == "-" ? std::string(kStdinName) : path)
{
    if (path == "-") {
        fd_ = stdinFd;
    } else {
        own_ = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (own_.Get() < 0)
            Fail(name_, errno);
        fd_ = own_.Get();
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        Fail(name_, errno);
    if (S_ISDIR(st.st_mode))
        Fail(name_, EISDIR);
    // A regular file is rewound and reread only when its position starts at 0; one already read
    // part-way is spooled like a stream, so bytes before that position never count as input.
    regular_ = S_ISREG(st.st_mode) && ::lseek(fd_, 0, SEEK_CUR) == 0;
}

void Input::Prepare(std::uint64_t streamLimit)
{
    constexpr std::size_t kHead = 512;
    std::string chunk(kChunk, '\0');
    LineCounter counter;
    // A stream cannot be read twice, so its bytes are copied to a spool.
    if (!regular_)
        spool_ = std::make_unique<Spool>();
    while (const std::size_t got = ReadSome(fd_, chunk.data(), chunk.size(), name_)) {
        const std::string_view piece(chunk.data(), got);
        // The first 512 bytes are kept across chunks: a 300-byte first chunk adds 300, and the
        // next adds 212.
        if (head_.size() < kHead)
            head_.append(piece.substr(0, kHead - head_.size()));
        counter.Add(piece);
        size_ += got;
        if (spool_) {
            // Only spooled streams are capped; the message gives the limit in MiB, so 1 << 30
            // reads as 1024.
            if (size_ > streamLimit)
                throw Failure(name_,
                              "la entrada pasa de " + std::to_string(streamLimit >> 20) +
                                  " MiB sin terminar; sigilo-cli no lee más de una entrada que no es un archivo");
            spool_->Write(piece);
        }
    }
    lines_ = counter.Count();
    // Rewound so Source reads from the start.
    if (spool_)
        spool_->Rewind();
    else if (::lseek(fd_, 0, SEEK_SET) != 0)
        Fail(name_, errno);
}

std::function<std::size_t(char*, std::size_t)> Input::Source()
{
    // Call only after Prepare. The function keeps a reference to the name, so the Input must
    // outlive it.
    const int fd = spool_ ? spool_->Get() : fd_;
    const std::string& name = spool_ ? spool_->Name() : name_;
    return [fd, &name](char* to, std::size_t size) { return ReadSome(fd, to, size, name); };
}

Output::Output(const std::string& path, int stdoutFd, bool unnamedFiles)
    : name_(path == "-" ? std::string(kStdoutName) : path)
{
    if (path == "-") {
        streamFd_ = stdoutFd;
    } else {
        // Links are followed so the file they reach is replaced while the link stays.
        target_ = FollowLinks(path, name_);
        const int fd = DescriptorName(target_);
        struct stat st {};
        const bool exists = ::stat(target_.c_str(), &st) == 0;
        if (fd >= 0) {
            if (::fstat(fd, &st) != 0)
                Fail(name_, errno);
            streamFd_ = fd;
        } else if (exists && !S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode))
                Fail(name_, EISDIR);
            file_ = Fd(::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
            if (file_.Get() < 0)
                Fail(name_, errno);
            streamFd_ = file_.Get();
        } else {
            existed_ = exists;
            // 01777 keeps the permission and sticky bits and drops set-ID and file-type bits.
            mode_ = st.st_mode & 01777; // never set-user-ID or set-group-ID
            uid_ = st.st_uid;
            gid_ = st.st_gid;
            CreateBeside(unnamedFiles);
            return;
        }
    }
    // A regular file behind a stream (a shell's "> file" or ">> file") is
    // written in place, after its old end, to which a failure cuts it back.
    struct stat st {};
    if (::fstat(streamFd_, &st) == 0 && S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(streamFd_, F_GETFL);
        // In place only when writes land after the old end: O_APPEND, or a position already at the
        // end.
        if (flags >= 0 && ((flags & O_APPEND) || ::lseek(streamFd_, 0, SEEK_CUR) == st.st_size)) {
            directFrom_ = st.st_size;
            // Registered so a fatal signal cuts the file back to its old length.
            SetPendingTruncate(streamFd_, directFrom_);
            return;
        }
    }
    // Every other stream is held in a spool until Commit.
    spool_ = std::make_unique<Spool>();
}

Output::~Output()
{
    // Without Commit, the stream is cut back and a hidden name is removed; Commit leaves neither
    // to undo.
    if (directFrom_ >= 0) {
        (void)::ftruncate(streamFd_, directFrom_);
        ClearPendingTruncate();
    }
    if (!linkName_.empty()) {
        ClearPending();
        ::unlinkat(dirFd_.Get(), linkName_.c_str(), 0);
    }
}

void Output::CreateBeside(bool unnamedFiles)
{
    // The new file goes in the target's folder so that renameat stays on one file system.
    dir_ = DirName(target_);
    base_ = BaseName(target_);
    dirFd_ = Fd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd_.Get() < 0)
        Fail(name_, errno);
    // Where the file system lacks unnamed files, a hidden name stands in,
    // removed on failure and on the catchable signals.
    const int fd = CreateTemporary(dirFd_.Get(), dir_, unnamedFiles, linkName_);
    if (fd < 0)
        Fail(name_, errno);
    file_ = Fd(fd);
}

void Output::Write(std::string_view data)
{
    if (spool_)
        spool_->Write(data);
    else
        WriteAll(directFrom_ >= 0 ? streamFd_ : file_.Get(), data, name_);
}

void Output::Commit()
{
    if (directFrom_ >= 0) {
        // Keeping in-place bytes only means dropping the cut-back.
        ClearPendingTruncate();
        directFrom_ = -1;
        return;
    }
    if (!spool_) {
        Replace();
        return;
    }
    spool_->Rewind();
    // The kernel copies where it can; where it cannot, read and write.
    bool copied = false;
    while (true) {
        // sendfile reads from the spool's offset; 0 means all has been copied.
        const ssize_t n = ::sendfile(streamFd_, spool_->Get(), nullptr, Input::kChunk);
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // Read and write take over only when the first call fails with EINVAL or ENOSYS; once
        // bytes have moved, any error is a failure.
        if (copied || (errno != EINVAL && errno != ENOSYS))
            Fail(name_, errno);
        std::string chunk(Input::kChunk, '\0');
        while (const std::size_t got = ReadSome(spool_->Get(), chunk.data(), chunk.size(), spool_->Name()))
            WriteAll(streamFd_, std::string_view(chunk.data(), got), name_);
        break;
    }
    spool_.reset();
    // An error from close is reported because a write error may show only there; EINTR is let pass
    // since the descriptor is already released.
    if (file_.Get() >= 0 && ::close(file_.Release()) != 0 && errno != EINTR)
        Fail(name_, errno);
}

void Output::Replace()
{
    const int fd = file_.Get();
    mode_t mode = mode_;
    if (existed_) {
        // Owner and group where this process may set them (as root).
        if (::fchown(fd, uid_, gid_) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), gid_);
    } else {
        // umask can only be read by setting it, so it is restored at once; mask 022 gives 0644, as
        // a plainly created file would have.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Synced before the rename, so the target never names unwritten data after a crash.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        Fail(name_, errno);
    if (linkName_.empty()) {
        // Give the unnamed file a name beside the target, then move it over.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int tries = 0; linkName_.empty() && tries < 100; ++tries) {
            std::string name = TempName();
            SetPending(dir_ + "/" + name);
            // The unnamed file gets a name through /proc/self/fd, or through AT_EMPTY_PATH where
            // that fails.
            if (::linkat(AT_FDCWD, self.c_str(), dirFd_.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(fd, "", dirFd_.Get(), name.c_str(), AT_EMPTY_PATH) == 0) {
                linkName_ = std::move(name);
                continue;
            }
            const int err = errno;
            ClearPending(); // the name is someone else's, or nothing was made
            if (err != EEXIST)
                Fail(name_, err);
        }
        if (linkName_.empty())
            Fail(name_, EEXIST);
    }
    if (::close(file_.Release()) != 0 && errno != EINTR)
        Fail(name_, errno);
    // renameat swaps the name in one step: the target holds the old text or the new, never a mix.
    if (::renameat(dirFd_.Get(), linkName_.c_str(), dirFd_.Get(), base_.c_str()) != 0)
        Fail(name_, errno);
    ClearPending();
    linkName_.clear();
    // The new name itself must survive a power cut too.
    if (::fsync(dirFd_.Get()) != 0 && errno != EINVAL)
        Fail(name_, errno);
}

void InstallSignalHandling()
{
    // Ignored so that exceeding a file-size limit fails the write with EFBIG, which is reported,
    // instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        // The handler removes or cuts back what is pending, then ends the process by the same
        // signal.
        sa.sa_handler = RemovePendingAndDie;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace sigilo::cli
