/*
 * Wraps POSIX reading and QSaveFile writing so that each failure is thrown as a Failure carrying
 * the path and a reason. FileReader opens without blocking, checks with fstat that the opened
 * descriptor is a regular file, then switches back to blocking reads. FileWriter refuses folders
 * up front and cancels the temporary file when a write or a permission change fails, before
 * throwing.
 */
#include "ui/document/FileIO.h"

#include "document/Failure.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sigilo::ui {

void FailFor(const QString& path, const QString& reason)
{
    throw Failure(path.toStdString(), SystemCauseOfText(reason.toStdString()));
}

void FailIsAFolder(const QString& path) { FailFor(path, QStringLiteral("«%1» es una carpeta").arg(path)); }

FileReader::FileReader(const QString& path, const QString& notRegular)
    : path_(path), fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
{
    if (fd_ < 0)
        throw Failure::FromErrno(path.toStdString(), errno);
    struct stat st {};
    // fstat on the descriptor checks the file actually opened, not whatever the path may name by
    // then.
    if (::fstat(fd_, &st) != 0) {
        // Saved before close, which may change errno.
        const int err = errno;
        ::close(fd_);
        throw Failure::FromErrno(path.toStdString(), err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        if (S_ISDIR(st.st_mode))
            FailIsAFolder(path);
        FailFor(path, notRegular);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = st.st_size;
}

FileReader::~FileReader() { ::close(fd_); }

std::size_t FileReader::Read(void* data, std::size_t size)
{
    auto* to = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd_, to + got, size - got);
        // An interrupted read is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure::FromErrno(path_.toStdString(), errno);
        // End of file, so fewer than size bytes are returned.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

FileWriter::FileWriter(const QString& path) : path_(path), file_(path)
{
    // Checked first so a folder gets its own message rather than Qt's open error.
    if (QFileInfo(path).isDir())
        FailIsAFolder(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        FailFor(path, file_.errorString());
}

void FileWriter::Fail()
{
    // Taken before cancelWriting so the reason given is that of the step that failed.
    const QString reason = file_.errorString();
    file_.cancelWriting();
    FailFor(path_, reason);
}

void FileWriter::SetPermissions(QFileDevice::Permissions permissions)
{
    if (!file_.setPermissions(permissions))
        Fail();
}

void FileWriter::Write(std::string_view bytes)
{
    const char* data = bytes.data();
    auto left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 n = file_.write(data, left);
        // A write of zero bytes counts as a failure too, so the loop cannot spin without progress.
        if (n <= 0)
            Fail();
        data += n;
        left -= n;
    }
}

void FileWriter::Commit()
{
    if (!file_.commit())
        FailFor(path_, file_.errorString());
}

} // namespace sigilo::ui
