#pragma once

#include <QSaveFile>
#include <QString>

#include <cstddef>
#include <string_view>

// What the document's files and the key files share: their failures, a
// regular file read, and a file written through a temporary one.
namespace sigilo::ui {

// Throws Failure for path with reason, in Spanish where it is a common
// system cause (Qt gives only the system's text).
[[noreturn]] void FailFor(const QString& path, const QString& reason);
// Throws Failure: path is a folder.
[[noreturn]] void FailIsAFolder(const QString& path);

// A regular file open for reading. Opened without blocking and checked
// before anything is read: a named pipe or a device would otherwise hold
// the window.
class FileReader {
public:
    // Throws Failure with the system's cause, for a folder, or with
    // notRegular for anything else that is not a regular file.
    FileReader(const QString& path, const QString& notRegular);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Its size when it was opened.
    [[nodiscard]] qint64 Size() const { return size_; }
    // Reads into [data, data + size): fewer bytes only at the file's end.
    // Throws Failure with the system's cause.
    [[nodiscard]] std::size_t Read(void* data, std::size_t size);

private:
    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
};

// A file written through a temporary file beside path, which replaces path
// only at Commit; path is as it was until then, or if the writer goes
// without it. Unbuffered, so a write that fails says why. Each step throws
// Failure with the reason, the writing cancelled.
class FileWriter {
public:
    explicit FileWriter(const QString& path);

    // The temporary file, open.
    [[nodiscard]] QSaveFile& File() { return file_; }
    // The temporary file gets these permissions.
    void SetPermissions(QFileDevice::Permissions permissions);
    void Write(std::string_view bytes);
    void Commit();

private:
    [[noreturn]] void Fail();

    QString path_;
    QSaveFile file_;
};

} // namespace sigilo::ui
