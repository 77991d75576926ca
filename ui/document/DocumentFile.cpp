#include "ui/document/DocumentFile.h"

#include "document/CopyAccess.h"
#include "ui/document/FileIO.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace sigilo::ui {
namespace {

[[noreturn]] void FailTooLarge(const QString& path)
{
    FailFor(path, QStringLiteral("El archivo es demasiado grande (más de %1 MB)").arg(kMaxDocumentBytes >> 20));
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
    FileReader file(
        path, QStringLiteral("«%1» no es un archivo normal (es una tubería, un dispositivo o similar)").arg(path));
    if (file.Size() > kMaxDocumentBytes)
        FailTooLarge(path);
    QByteArray data;
    data.reserve(file.Size());
    char buffer[1 << 16];
    while (const std::size_t n = file.Read(buffer, sizeof buffer)) {
        if (data.size() + static_cast<qint64>(n) > kMaxDocumentBytes)
            FailTooLarge(path); // it grew while being read
        data.append(buffer, static_cast<qsizetype>(n));
    }
    return data;
}

void CheckDocumentFileWritable(const QString& path)
{
    FileWriter file(path);
    KeepAccess(file.File(), path);
    file.File().cancelWriting();
}

void SaveDocumentFile(const QString& path, std::string_view bytes)
{
    FileWriter file(path);
    file.Write(bytes);
    KeepAccess(file.File(), path);
    file.Commit();
}

} // namespace sigilo::ui
