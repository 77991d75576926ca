#pragma once

class QPlainTextEdit;
class QWidget;

namespace sigilo::ui {

class Dialogs;

// Ir a la línea: asks for a document line, 1 to the count the status bar
// shows, and puts the cursor at its start.
void GoToLine(QPlainTextEdit& memo, Dialogs& dialogs, QWidget* parent);

} // namespace sigilo::ui
