#include "ui/document/KeyFile.h"

#include "document/Failure.h"

#include <QFileInfo>
#include <QSaveFile>

namespace sigilo::ui {
namespace {

[[noreturn]] void Fail(const QString& path, const QString& reason)
{
    throw Failure(path.toStdString(), SystemCauseOfText(reason.toStdString()));
}

} // namespace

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
    const char* data = bytes.data();
    auto left = static_cast<qint64>(bytes.size());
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
    if (!file.commit())
        Fail(path, file.errorString());
}

} // namespace sigilo::ui
