/*
 * Installs itself as an application-wide event filter when constructed and removes it when
 * destroyed. Shut sets the flag, emits Shutting and rejects each visible top-level dialog; while
 * the flag stays set, each dialog window shown is rejected by a queued call, until Reopen clears
 * it.
 */
#include "ui/dialogs/DialogGate.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

namespace sigilo::ui {
namespace {

void Reject(QDialog* dialog)
{
    // Queued: a box shown is rejected once its loop runs.
    QMetaObject::invokeMethod(
        dialog,
        [d = QPointer<QDialog>(dialog)] {
            // The QPointer turns null if the dialog was destroyed before the call ran.
            if (d && d->isVisible())
                d->reject();
        },
        Qt::QueuedConnection);
}

} // namespace

DialogGate::DialogGate() { QCoreApplication::instance()->installEventFilter(this); }

DialogGate::~DialogGate()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void DialogGate::Shut()
{
    shut_ = true;
    emit Shutting();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            dialog->reject();
}

bool DialogGate::eventFilter(QObject* watched, QEvent* e)
{
    if (shut_ && e->type() == QEvent::Show && watched->isWidgetType())
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
            Reject(dialog);
    return false;
}

} // namespace sigilo::ui
