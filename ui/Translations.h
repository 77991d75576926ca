#pragma once

class QCoreApplication;

namespace sigilo::ui {

// Qt's own texts (file and font dialogs, the editor's menu, message box
// buttons) in Spanish, from Qt's translations where installed; true if found.
bool InstallSpanishTranslations(QCoreApplication& app);

} // namespace sigilo::ui
