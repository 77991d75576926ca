/*
 * Reads and writes whole document files for the editor, returning failures as a Spanish or system
 * reason in an out-parameter instead of throwing. Loading refuses folders and anything over
 * kMaxDocumentBytes, both by the size reported on opening and by the bytes actually read. It also
 * turns a std::bad_alloc into a reason. Saving goes through QSaveFile, which writes a temporary
 * file and replaces the target only when commit succeeds, so a failed write leaves the old file
 * untouched.
 */
#include "DocumentFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <new>

namespace sigilo::ui {
namespace {

QString IsAFolder(const QString& path) { return QStringLiteral("«%1» es una carpeta").arg(path); }

// The cap is shown in megabytes by shifting out twenty bits: kMaxDocumentBytes is 256 << 20, so
// the message reads 256.
QString TooLarge() { return QStringLiteral("El archivo es demasiado grande (más de %1 MB)").arg(kMaxDocumentBytes >> 20); }

} // namespace

std::optional<QByteArray> LoadDocumentFile(const QString& path, QString& reason)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        reason = IsAFolder(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return std::nullopt;
    }
    // Checked before anything is reserved, so an oversized file costs no allocation.
    if (file.size() > kMaxDocumentBytes) {
        reason = TooLarge();
        return std::nullopt;
    }
    try {
        QByteArray data;
        // A std::bad_alloc thrown by this reserve or by the appends below is caught at the end and
        // reported as lack of memory.
        data.reserve(file.size());
        // The file is read in 64 KiB chunks (1 << 16 = 65536 bytes).
        char buffer[1 << 16];
        while (true) {
            const qint64 n = file.read(buffer, sizeof buffer);
            if (n < 0) {
                reason = file.errorString();
                return std::nullopt;
            }
            // A read of zero bytes is end of file; a negative count is an error, handled just
            // above.
            if (n == 0)
                break;
            // Checked before appending, so data never exceeds the cap. With data at the cap minus
            // 10 bytes and a chunk of 65536, the load is refused.
            if (data.size() + n > kMaxDocumentBytes) {
                reason = TooLarge(); // it grew while being read
                return std::nullopt;
            }
            data.append(buffer, n);
        }
        return data;
    } catch (const std::bad_alloc&) {
        reason = QStringLiteral("No hay memoria suficiente");
        return std::nullopt;
    }
}

bool SaveDocumentFile(const QString& path, std::string_view bytes, QString& reason)
{
    if (QFileInfo(path).isDir()) {
        reason = IsAFolder(path);
        return false;
    }
    // Nothing reaches path until commit() renames the temporary file over it.
    QSaveFile file(path);
    // Unbuffered, so a write that fails says why; commit() alone would not.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    const char* data = bytes.data();
    qint64 left = static_cast<qint64>(bytes.size());
    // write may take fewer bytes than asked, so the loop advances by what was taken. A zero count
    // is treated as a failure, so the loop cannot spin without progress. Empty bytes skip the loop
    // and commit an empty file.
    while (left > 0) {
        const qint64 n = file.write(data, left);
        if (n <= 0) {
            reason = file.errorString();
            // Drops the temporary file, so the commit below is never reached with a partial write.
            file.cancelWriting();
            return false;
        }
        data += n;
        left -= n;
    }
    // The flush or the final rename can still fail here; the old file then stays as it was.
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace sigilo::ui
