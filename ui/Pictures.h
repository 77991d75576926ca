#pragma once

#include <QIcon>

namespace sigilo::ui {

// The menu pictures, by their index in the designed image list.
QIcon ImageList1(int index);

// The program's icon, for its windows and the task bar.
QIcon ProgramIcon();

} // namespace sigilo::ui
