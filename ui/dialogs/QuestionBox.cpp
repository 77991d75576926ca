#include "ui/dialogs/QuestionBox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace sigilo::ui {

QuestionBox::QuestionBox(Icon icon, const QString& caption, const QString& text, QWidget* parent)
    : QMessageBox(icon, caption, text, Yes | No, parent)
{
}

QuestionBox::Answer QuestionBox::Answered() const
{
    const QAbstractButton* clicked = clickedButton();
    if (clicked && clicked == button(Yes))
        return Answer::Yes;
    if (clicked && clicked == button(No))
        return Answer::No;
    return Answer::None;
}

void QuestionBox::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Cancel)) {
        e->accept(); // no answer for Escape
        return;
    }
    QMessageBox::keyPressEvent(e);
}

void QuestionBox::closeEvent(QCloseEvent* e)
{
    // The close button and Alt+F4 do not answer; the program ends the box
    // with reject(), which closes no window and leaves it unanswered.
    e->ignore();
}

} // namespace sigilo::ui
