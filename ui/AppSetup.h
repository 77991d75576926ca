#pragma once

class QApplication;

namespace sigilo::ui {

// What the program sets up once its application object exists: its names
// and icon (the icon once the event loop runs), Qt's texts in Spanish, and no
// trail: Qt's own settings (the file dialog's history of folders) are never
// written anywhere.
void SetUpApplication(QApplication& app);

} // namespace sigilo::ui
