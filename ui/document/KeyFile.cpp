#include "ui/document/KeyFile.h"

#include "document/Failure.h"
#include "ui/document/DocumentFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::ui {
namespace {

// Far more than a file of keys holds.
constexpr off_t kMaxKeyFileBytes = off_t{1} << 20;

// Closes a descriptor when done with it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void Fail(const QString& path, const QString& reason)
{
    throw Failure(path.toStdString(), SystemCauseOfText(reason.toStdString()));
}

} // namespace

protect::SecureBytes ReadKeyFile(const QString& path)
{
    // Without blocking: a named pipe or a device is refused, not waited on.
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Fd() < 0)
        throw Failure::FromErrno(path.toStdString(), errno);
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0)
        throw Failure::FromErrno(path.toStdString(), errno);
    if (S_ISDIR(st.st_mode))
        Fail(path, QStringLiteral("«%1» es una carpeta").arg(path));
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxKeyFileBytes)
        Fail(path, QStringLiteral("«%1» no es un archivo de clave").arg(QFileInfo(path).fileName()));
    protect::SecureBytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.Size()) {
        const ssize_t n = ::read(file.Fd(), bytes.Data() + got, bytes.Size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure::FromErrno(path.toStdString(), errno);
        if (n == 0)
            break; // it shrank meanwhile: what there is
        got += static_cast<std::size_t>(n);
    }
    bytes.Truncate(got);
    return bytes;
}

void SaveKeyFile(const QString& path, std::string_view bytes)
{
    if (QFileInfo(path).isDir())
        Fail(path, QStringLiteral("«%1» es una carpeta").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(path, file.errorString());
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        Fail(path, reason);
    }
    WriteWhole(file, path, bytes);
    if (!file.commit())
        Fail(path, file.errorString());
}

} // namespace sigilo::ui
