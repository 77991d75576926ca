#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace sigilo::ui {

// A question with buttons of its own and "Cancelar": the index of the
// button pressed (Return presses the first), -1 for Cancel or Escape.
int RunChoiceBox(QWidget* parent, const QString& caption, const QString& text, const QStringList& buttons);

} // namespace sigilo::ui
