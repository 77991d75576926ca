#include "ui/document/DocumentFile.h"

#include "document/CopyAccess.h"
#include "document/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::ui {
namespace {

// Where Qt gives only its text for the system's cause.
[[noreturn]] void Fail(const QString& path, const QString& reason)
{
    throw Failure(path.toStdString(), SystemCauseOfText(reason.toStdString()));
}

[[noreturn]] void FailIsAFolder(const QString& path) { Fail(path, QStringLiteral("«%1» es una carpeta").arg(path)); }

[[noreturn]] void FailTooLarge(const QString& path)
{
    Fail(path, QStringLiteral("El archivo es demasiado grande (más de %1 MB)").arg(kMaxDocumentBytes >> 20));
}

// QSaveFile gives the new file only the old one's permissions: the group
// (in a set-group-ID folder), the ACL and the extended attributes too, or a
// failure before anything is replaced.
void KeepAccess(QSaveFile& file, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat old {};
    if (::stat(native.constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return; // a new file
    try {
        CopyAccess(native.toStdString(), old, file.handle(), path.toStdString());
    } catch (...) {
        file.cancelWriting();
        throw;
    }
}

} // namespace

QByteArray LoadDocumentFile(const QString& path)
{
    // Opened without blocking and checked before anything is read: a named
    // pipe or a device would otherwise hold the window.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw Failure::FromErrno(path.toStdString(), errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        if (folder)
            FailIsAFolder(path);
        Fail(path, QStringLiteral("«%1» no es un archivo normal (es una tubería, un dispositivo o similar)").arg(path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Fail(path, file.errorString());
    }
    if (file.size() > kMaxDocumentBytes)
        FailTooLarge(path);
    QByteArray data;
    data.reserve(file.size());
    char buffer[1 << 16];
    while (true) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            Fail(path, file.errorString());
        if (n == 0)
            break;
        if (data.size() + n > kMaxDocumentBytes)
            FailTooLarge(path); // it grew while being read
        data.append(buffer, n);
    }
    return data;
}

void CheckDocumentFileWritable(const QString& path)
{
    if (QFileInfo(path).isDir())
        FailIsAFolder(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(path, file.errorString());
    KeepAccess(file, path);
    file.cancelWriting();
}

void WriteWhole(QSaveFile& file, const QString& path, std::string_view bytes)
{
    const char* data = bytes.data();
    qint64 left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 n = file.write(data, left);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            Fail(path, reason);
        }
        data += n;
        left -= n;
    }
}

void SaveDocumentFile(const QString& path, std::string_view bytes)
{
    if (QFileInfo(path).isDir())
        FailIsAFolder(path);
    QSaveFile file(path);
    // Unbuffered, so a write that fails says why; commit() alone would not.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(path, file.errorString());
    WriteWhole(file, path, bytes);
    KeepAccess(file, path);
    if (!file.commit())
        Fail(path, file.errorString());
}

} // namespace sigilo::ui
