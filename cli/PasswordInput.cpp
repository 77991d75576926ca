#include "cli/PasswordInput.h"

#include "cli/Report.h"
#include "document/Failure.h"
#include "protect/Age.h"
#include "protect/SecureBytes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

// Bytes of a line at the most, without its line break: 255 characters of
// up to four UTF-8 bytes (the key counts the characters), and the
// passphrase's own limit.
constexpr std::size_t kPasswordLimit = kMaxPasswordLength * 4;
constexpr std::size_t kPassphraseLimit = protect::kMaxPassphraseBytes;

struct Limit {
    std::size_t bytes;
    std::string_view tooLong; // what is said of a longer line
};

// The first line of fd, without its line break (LF, or CR LF; a CR alone,
// at the very end too, is part of the line). Reads one byte at a time so nothing after the line
// is taken from a pipe.
void ReadFirstLine(int fd, const std::string& name, std::string& line, const Limit& limit)
{
    line.reserve(limit.bytes + 1);
    char c = 0;
    bool broken = false; // ended by LF, not by the end of the data
    while (true) {
        const ssize_t r = ::read(fd, &c, 1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw Failure::FromErrno(name, errno);
        }
        if (r == 0)
            break;
        if (c == '\n') {
            broken = true;
            break;
        }
        if (line.size() > limit.bytes) { // more than the limit and a CR
            protect::SecureErase(&c, 1);
            throw Failure(name, std::string(limit.tooLong));
        }
        line.push_back(c);
    }
    protect::SecureErase(&c, 1);
    if (broken && !line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > limit.bytes)
        throw Failure(name, std::string(limit.tooLong));
}

// Reads the secret line into raw, prompting without echo on a terminal.
void ReadSecretLine(int fd, const std::string& name, int promptFd, std::string_view prompt, const Limit& limit,
                    std::string& raw)
{
    try {
        if (::isatty(fd)) {
            // Echo off (and what was typed before flushed) first: what is
            // typed once the prompt shows is kept.
            const NoEcho quiet(fd);
            Print(promptFd, prompt);
            ReadFirstLine(fd, name, raw, limit);
        } else {
            ReadFirstLine(fd, name, raw, limit);
        }
    } catch (...) {
        protect::SecureErase(raw);
        throw;
    }
}

// Opens the secret's file. A named pipe is opened without waiting for a
// writer, then waited on, saying first on a terminal what is awaited.
Fd OpenSecretFile(const std::string& file, std::string_view what, int noticeFd)
{
    struct stat st {};
    const bool pipe = ::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0)));
    if (fd.Get() < 0)
        throw Failure::FromErrno(file, errno);
    if (!pipe)
        return fd;
    pollfd ready{fd.Get(), POLLIN, 0};
    if (::poll(&ready, 1, 0) == 0) {
        if (::isatty(noticeFd))
            Say(noticeFd, file + ": es una tubería; se espera a que otro programa escriba en ella " +
                              std::string(what) + " (Ctrl+C para dejarlo)");
        while (::poll(&ready, 1, -1) < 0)
            if (errno != EINTR)
                throw Failure::FromErrno(file, errno);
    }
    if (::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        throw Failure::FromErrno(file, errno);
    return fd;
}

} // namespace

SecretSource OpenSecretSource(const std::optional<std::string>& file, int stdinFd, int inputFd, std::string_view what,
                              int noticeFd)
{
    SecretSource source;
    if (file) {
        source.own = OpenSecretFile(*file, what, noticeFd);
        source.fd = source.own.Get();
        source.name = *file;
    } else {
        source.fd = stdinFd;
        source.name = std::string(kStdinName);
        // Standard input closed at the start lets INPUT, opened by us, take
        // its number; every descriptor of ours is close-on-exec, an
        // inherited one never is.
        const int flags = ::fcntl(stdinFd, F_GETFD);
        if (flags < 0 || (stdinFd == inputFd && (flags & FD_CLOEXEC) != 0))
            throw Failure(source.name, "está cerrada; " + std::string(what) + " no se puede leer de ella");
    }
    if (SameFile(source.fd, inputFd))
        throw Failure(source.name, std::string(what) + " no puede salir de la misma ENTRADA");
    return source;
}

void ReadPassword(int fd, const std::string& name, int promptFd, PasswordKey& key)
{
    std::string raw;
    ReadSecretLine(fd, name, promptFd, "Contraseña: ", {kPasswordLimit, PasswordStatusText(PasswordStatus::TooLong)},
                   raw);
    const PasswordStatus status = key.SetFromUtf8(raw);
    protect::SecureErase(raw);
    if (status != PasswordStatus::Ok)
        throw Failure(name, std::string(PasswordStatusText(status)));
}

protect::SecureBytes ReadPassphrase(int fd, const std::string& name, int promptFd, bool confirm,
                                    std::string_view prompt)
{
    const std::string tooLong = "la frase de paso tiene más de " + std::to_string(kPassphraseLimit) + " bytes";
    const Limit limit{kPassphraseLimit, tooLong};
    std::string raw;
    ReadSecretLine(fd, name, promptFd, prompt, limit, raw);
    protect::SecureBytes passphrase = protect::SecureBytes::Copy(raw);
    protect::SecureErase(raw);
    if (passphrase.Empty())
        throw Failure(name, "la frase de paso está vacía");
    if (confirm && ::isatty(fd)) {
        ReadSecretLine(fd, name, promptFd, "Repita la frase de paso: ", limit, raw);
        const bool same = raw == passphrase.View();
        protect::SecureErase(raw);
        if (!same)
            throw Failure(name, "las frases de paso no coinciden");
    }
    return passphrase;
}

} // namespace sigilo::cli
