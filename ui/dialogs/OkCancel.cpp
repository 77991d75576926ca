/*
 * Creates the button box as a child of box, with fixed captions and OK as the default, and wires
 * its accepted and rejected signals to the box's accept and reject.
 */
#include "ui/dialogs/OkCancel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace sigilo::ui {

QDialogButtonBox* OkCancel(QDialog* box)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, box);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    return buttons;
}

} // namespace sigilo::ui
