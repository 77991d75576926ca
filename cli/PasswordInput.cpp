#include "PasswordInput.h"

#include "Failure.h"
#include "SecureErase.h"
#include "StreamStore.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sigilo::cli {
namespace {

// Echo off on a terminal for as long as this lives.
class NoEcho {
public:
    explicit NoEcho(int fd) : fd_(fd)
    {
        if (::tcgetattr(fd, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho()
    {
        if (active_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// The first line of fd, without its line break. Reads one byte at a time so
// nothing after the line is taken from a pipe.
void ReadFirstLine(int fd, const std::string& name, std::string& line)
{
    // Enough for 255 characters of up to four UTF-8 bytes and a CR.
    constexpr std::size_t kLimit = kMaxPasswordLength * 4 + 1;
    line.reserve(kLimit + 1);
    char c = 0;
    while (true) {
        const ssize_t r = ::read(fd, &c, 1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(name, std::strerror(errno));
        }
        if (r == 0 || c == '\n')
            break;
        if (line.size() > kLimit) {
            SecureErase(&c, 1);
            throw Failure(name, std::string(PasswordStatusText(PasswordStatus::TooLong)));
        }
        line.push_back(c);
    }
    SecureErase(&c, 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

} // namespace

void ReadPassword(int fd, const std::string& name, int promptFd, PasswordKey& key)
{
    std::string raw;
    try {
        if (::isatty(fd)) {
            Print(promptFd, "Contraseña: ");
            const NoEcho quiet(fd);
            ReadFirstLine(fd, name, raw);
        } else {
            ReadFirstLine(fd, name, raw);
        }
    } catch (...) {
        SecureErase(raw);
        throw;
    }
    const PasswordStatus status = key.SetFromUtf8(raw);
    SecureErase(raw);
    if (status != PasswordStatus::Ok)
        throw Failure(name, std::string(PasswordStatusText(status)));
}

} // namespace sigilo::cli
