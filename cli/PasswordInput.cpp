#include "cli/PasswordInput.h"

#include "cli/Report.h"
#include "document/Failure.h"
#include "protect/Age.h"
#include "protect/SecureBytes.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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

// Enough for 255 characters of up to four UTF-8 bytes and a CR.
constexpr std::size_t kPasswordLimit = kMaxPasswordLength * 4 + 1;
constexpr std::size_t kPassphraseLimit = protect::kMaxPassphraseBytes;

// The first line of fd, without its line break. Reads one byte at a time so
// nothing after the line is taken from a pipe.
void ReadFirstLine(int fd, const std::string& name, std::string& line, std::size_t limit)
{
    line.reserve(limit + 1);
    char c = 0;
    while (true) {
        const ssize_t r = ::read(fd, &c, 1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw Failure::FromErrno(name, errno);
        }
        if (r == 0 || c == '\n')
            break;
        if (line.size() > limit) {
            protect::SecureErase(&c, 1);
            throw Failure(name, std::string(PasswordStatusText(PasswordStatus::TooLong)));
        }
        line.push_back(c);
    }
    protect::SecureErase(&c, 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

// Reads the secret line into raw, prompting without echo on a terminal.
void ReadSecretLine(int fd, const std::string& name, int promptFd, std::string_view prompt, std::size_t limit,
                    std::string& raw)
{
    try {
        if (::isatty(fd)) {
            Print(promptFd, prompt);
            const NoEcho quiet(fd);
            ReadFirstLine(fd, name, raw, limit);
        } else {
            ReadFirstLine(fd, name, raw, limit);
        }
    } catch (...) {
        protect::SecureErase(raw);
        throw;
    }
}

} // namespace

SecretSource OpenSecretSource(const std::optional<std::string>& file, int stdinFd, int inputFd, std::string_view what)
{
    SecretSource source;
    if (file) {
        source.own = Fd(::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (source.own.Get() < 0)
            throw Failure::FromErrno(*file, errno);
        source.fd = source.own.Get();
        source.name = *file;
    } else {
        source.fd = stdinFd;
        source.name = std::string(kStdinName);
    }
    if (SameFile(source.fd, inputFd))
        throw Failure(source.name, std::string(what) + " no puede salir de la misma ENTRADA");
    return source;
}

void ReadPassword(int fd, const std::string& name, int promptFd, PasswordKey& key)
{
    std::string raw;
    ReadSecretLine(fd, name, promptFd, "Contraseña: ", kPasswordLimit, raw);
    const PasswordStatus status = key.SetFromUtf8(raw);
    protect::SecureErase(raw);
    if (status != PasswordStatus::Ok)
        throw Failure(name, std::string(PasswordStatusText(status)));
}

protect::SecureBytes ReadPassphrase(int fd, const std::string& name, int promptFd, bool confirm)
{
    std::string raw;
    ReadSecretLine(fd, name, promptFd, "Frase de paso: ", kPassphraseLimit, raw);
    protect::SecureBytes passphrase = protect::SecureBytes::Copy(raw);
    protect::SecureErase(raw);
    if (passphrase.Empty())
        throw Failure(name, "la frase de paso está vacía");
    if (confirm && ::isatty(fd)) {
        ReadSecretLine(fd, name, promptFd, "Repita la frase de paso: ", kPassphraseLimit, raw);
        const bool same = raw == passphrase.View();
        protect::SecureErase(raw);
        if (!same)
            throw Failure(name, "las frases de paso no coinciden");
    }
    return passphrase;
}

} // namespace sigilo::cli
