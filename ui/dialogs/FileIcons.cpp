#include "ui/dialogs/FileIcons.h"

#include <QFileInfo>

namespace sigilo::ui {

QIcon FileIcons::icon(const QFileInfo& info) const { return icon(info.isDir() ? Folder : File); }

QString FileIcons::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Carpeta");
    if (info.isFile())
        return info.suffix().isEmpty() ? QStringLiteral("Archivo") : QStringLiteral("Archivo %1").arg(info.suffix());
    return QStringLiteral("Archivo especial");
}

} // namespace sigilo::ui
