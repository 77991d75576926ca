/*
 * Owns POSIX descriptors and wraps read, write, close and fstat for them, turning each failure
 * into a Failure that carries the name given. Fd closes its descriptor on destruction or Reset,
 * unless Release has handed it off. ReadSome and WriteAll retry EINTR and loop over short
 * transfers.
 */
#include "cli/Descriptor.h"

#include "document/Failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sigilo::cli {

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Without this check, a self-move would close the very descriptor it then keeps.
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int Fd::Release() noexcept { return std::exchange(fd_, -1); }

void Fd::Reset() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

std::size_t ReadSome(int fd, char* to, std::size_t size, const std::string& name)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, to + done, size - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw Failure::FromErrno(name, errno);
        }
        // Zero means end of input, so fewer than size bytes come back only there.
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
            throw Failure::FromErrno(name, errno);
        }
        // A short write leaves the rest for the next pass of the loop.
        data.remove_prefix(static_cast<std::size_t>(w));
    }
}

void CloseChecked(Fd& fd, const std::string& name)
{
    // Release comes first, so the descriptor is given up even when close fails; EINTR from close
    // is not reported.
    if (fd.Get() >= 0 && ::close(fd.Release()) != 0 && errno != EINTR)
        throw Failure::FromErrno(name, errno);
}

bool SameFile(int a, int b)
{
    struct stat sa {};
    struct stat sb {};
    // A failed fstat on either descriptor gives false.
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SharesData(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && !S_ISCHR(a.st_mode) && !S_ISSOCK(a.st_mode);
}

} // namespace sigilo::cli
