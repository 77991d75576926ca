/*
 * Answers the file dialogs' icon and type-name questions from what QFileInfo says a path is. An
 * icon comes from the theme through the base provider when it has one, and otherwise from the
 * style's standard pixmap for that icon type.
 */
#include "ui/dialogs/FileIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace sigilo::ui {

QIcon FileIcons::icon(IconType type) const
{
    if (QIcon themed = QAbstractFileIconProvider::icon(type); !themed.isNull())
        return themed;
    QStyle::StandardPixmap standard = QStyle::SP_FileIcon;
    switch (type) {
    case Computer: standard = QStyle::SP_ComputerIcon; break;
    case Desktop: standard = QStyle::SP_DesktopIcon; break;
    case Trashcan: standard = QStyle::SP_TrashIcon; break;
    case Network: standard = QStyle::SP_DriveNetIcon; break;
    case Drive: standard = QStyle::SP_DriveHDIcon; break;
    case Folder: standard = QStyle::SP_DirIcon; break;
    case File: standard = QStyle::SP_FileIcon; break;
    }
    return QApplication::style()->standardIcon(standard);
}

QIcon FileIcons::icon(const QFileInfo& info) const { return icon(info.isDir() ? Folder : File); }

QString FileIcons::type(const QFileInfo& info) const
{
    // Directories are checked first. Anything that is neither a directory nor a regular file, such
    // as a pipe, gets the special-file name. With suffix "txt" the name is "Archivo txt".
    if (info.isDir())
        return QStringLiteral("Carpeta");
    if (info.isFile())
        return info.suffix().isEmpty() ? QStringLiteral("Archivo") : QStringLiteral("Archivo %1").arg(info.suffix());
    return QStringLiteral("Archivo especial");
}

} // namespace sigilo::ui
