/*
 * Builds icons from PNG resources named ":/pictures/<name>-<size>.png". Each size is added as one
 * file of the icon. ImageList1 maps each Picture value to a resource name with 16 and 32 pixel
 * sizes, and ProgramIcon uses SIGILO_APP_ID with 32, 64 and 256.
 */
#include "ui/Pictures.h"

#include "SigiloBuild.h"

#include <QString>

namespace sigilo::ui {
namespace {

QIcon FromResources(const QString& name, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes)
        icon.addFile(QStringLiteral(":/pictures/%1-%2.png").arg(name).arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon ImageList1(Picture picture)
{
    const char* name = nullptr;
    switch (picture) {
    case Picture::Deshacer: name = "deshacer"; break;
    case Picture::Nuevo: name = "nuevo"; break;
    case Picture::Abrir: name = "abrir"; break;
    case Picture::Guardar: name = "guardar"; break;
    case Picture::Contrasena: name = "contrasena"; break;
    case Picture::Encriptar: name = "encriptar"; break;
    }
    return FromResources(QLatin1String(name), {16, 32});
}

QIcon ProgramIcon() { return FromResources(QStringLiteral(SIGILO_APP_ID), {32, 64, 256}); }

} // namespace sigilo::ui
