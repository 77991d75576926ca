#pragma once

#include <QIcon>

namespace sigilo::ui {

// The menu pictures, by their index in the designed image list.
enum class Picture { Deshacer = 3, Nuevo = 6, Abrir = 7, Guardar = 8, Contrasena = 10, Encriptar = 18 };

QIcon ImageList1(Picture picture);

// The program's icon, for its windows and the task bar.
QIcon ProgramIcon();

} // namespace sigilo::ui
