#include "Pictures.h"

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

QIcon ImageList1(int index)
{
    const char* name = nullptr;
    switch (index) {
    case 3: name = "deshacer"; break;
    case 6: name = "nuevo"; break;
    case 7: name = "abrir"; break;
    case 8: name = "guardar"; break;
    case 10: name = "contrasena"; break;
    case 18: name = "encriptar"; break;
    default: return {};
    }
    return FromResources(QLatin1String(name), {16, 32});
}

QIcon ProgramIcon() { return FromResources(QStringLiteral(SIGILO_APP_ID), {32, 64, 256}); }

} // namespace sigilo::ui
