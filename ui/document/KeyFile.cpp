/*
 * Reads key files into guarded memory under a size cap and writes them readable by their owner
 * only, through the shared FileWriter.
 */
#include "ui/document/KeyFile.h"

#include "ui/document/FileIO.h"

#include <QFileInfo>

namespace sigilo::ui {
namespace {

// Far more than a file of keys holds.
constexpr qint64 kMaxKeyFileBytes = qint64{1} << 20;

} // namespace

protect::SecureBytes ReadKeyFile(const QString& path)
{
    const QString notKey = QStringLiteral("«%1» no es un archivo de clave").arg(QFileInfo(path).fileName());
    FileReader file(path, notKey);
    // An oversized file gets the same "not a key file" message as an irregular one.
    if (file.Size() > kMaxKeyFileBytes)
        FailFor(path, notKey);
    protect::SecureBytes bytes(static_cast<std::size_t>(file.Size()));
    // The buffer is sized from the size at open time, so at most that many bytes are read even if
    // the file grew.
    bytes.Truncate(file.Read(bytes.Data(), bytes.Size())); // it may have shrunk meanwhile
    return bytes;
}

void SaveKeyFile(const QString& path, std::string_view bytes)
{
    FileWriter file(path);
    // The permissions are set before Write so the bytes never sit in a file more open than 0600.
    file.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.Write(bytes);
    file.Commit();
}

} // namespace sigilo::ui
