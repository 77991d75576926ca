/*
 * Shows a question whose given buttons all take the accept role, adds "Cancelar" as the escape
 * button, and maps the button clicked back to its place in the list.
 */
#include "ui/dialogs/ChoiceBox.h"

#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace sigilo::ui {

int RunChoiceBox(QWidget* parent, const QString& caption, const QString& text, const QStringList& buttons)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box.setWindowModality(Qt::ApplicationModal);
    QList<QPushButton*> choices;
    for (const QString& label : buttons)
        choices.append(box.addButton(label, QMessageBox::AcceptRole));
    QPushButton* cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    if (!choices.isEmpty())
        box.setDefaultButton(choices.constFirst());
    box.exec();
    // Cancelar is not in choices, so indexOf gives -1 for it; with buttons {"A", "B"}, pressing B
    // returns 1.
    return static_cast<int>(choices.indexOf(box.clickedButton()));
}

} // namespace sigilo::ui
