/*
 * Qt implementations of the Dialogs operations: message boxes, open and save file choosers, a font
 * chooser and password prompts. Both file choosers go through RunFileDialog, which reads its
 * title, filters, chosen filter and file name from a FileDialogState and writes the accepted
 * choice back to it. The next dialog therefore starts where the last one ended. Message boxes map
 * MsgIcon and MsgButtons onto QMessageBox. Password prompts hand over their text only when
 * accepted.
 */
#include "Dialogs.h"

#include "PasswordPrompt.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

namespace sigilo::ui {
namespace {

bool RunFileDialog(QWidget* parent, FileDialogState& state, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, mode == QFileDialog::AcceptOpen ? QStringLiteral("Abrir")
                                                               : QStringLiteral("Guardar como"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(state.defaultSuffix);
    dialog.setNameFilters(state.filters);
    // Keeps the dialog's file model writable rather than read-only.
    dialog.setOption(QFileDialog::ReadOnly, false);
    // The suffix added to a bare name follows the filter chosen ("*.age").
    const auto suffixOf = [](const QString& filter) {
        // For "Documento protegido (*.age)", the text after "(*." is "age)", and chopping the
        // closing parenthesis leaves "age". A filter without "(*." yields an empty suffix, which
        // leaves the default unchanged.
        const qsizetype dot = filter.indexOf(QLatin1String("(*."));
        return dot < 0 ? QString() : filter.mid(dot + 3).chopped(1);
    };
    // The connection uses the dialog as its context and captures it by reference, so it lives only
    // as long as this local dialog.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixOf](const QString& filter) {
        if (const QString suffix = suffixOf(filter); !suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    });
    // Restores the filter chosen last time together with its suffix, so a bare name typed again
    // gets the same extension.
    if (!state.selectedFilter.isEmpty()) {
        dialog.selectNameFilter(state.selectedFilter);
        if (const QString suffix = suffixOf(state.selectedFilter); !suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    }
    if (!state.fileName.isEmpty())
        dialog.selectFile(state.fileName);
    // A cancelled dialog, or one with no selection, leaves state untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Remembered so the next dialog opens on the same file and filter.
    state.fileName = dialog.selectedFiles().constFirst();
    state.selectedFilter = dialog.selectedNameFilter();
    return true;
}

} // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    // An icon-less box captioned with the application's name.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    // Escape acts as OK, so closing the box by keyboard needs no other button.
    box.setEscapeButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK")); // the caption the program names
    box.exec();
}

MsgAnswer QtDialogs::MessageBox(QWidget* parent, const QString& caption, const QString& text,
                                MsgIcon icon, MsgButtons buttons)
{
    // Any icon other than Error or Warning is shown as Information.
    const QMessageBox::Icon qicon = icon == MsgIcon::Error     ? QMessageBox::Critical
                                    : icon == MsgIcon::Warning ? QMessageBox::Warning
                                                               : QMessageBox::Information;
    const bool yesNo = buttons == MsgButtons::YesNo;
    QMessageBox box(qicon, caption, text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    // ApplicationModal blocks every window of the program until the box is answered.
    box.setWindowModality(Qt::ApplicationModal);
    if (yesNo) {
        // Yes is the default for Enter; Escape or closing the box answers No.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK")); // the caption the program names
    }
    const int answer = box.exec();
    // An OK-only box reports Ok however it was closed.
    if (!yesNo)
        return MsgAnswer::Ok;
    return answer == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

bool QtDialogs::OpenFile(QWidget* parent, FileDialogState& state)
{
    return RunFileDialog(parent, state, QFileDialog::AcceptOpen);
}

bool QtDialogs::SaveFile(QWidget* parent, FileDialogState& state)
{
    return RunFileDialog(parent, state, QFileDialog::AcceptSave);
}

bool QtDialogs::ChooseFont(QWidget* parent, QFont& font)
{
    bool ok = false;
    // The font passed in is changed only when the dialog is accepted.
    const QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = chosen;
    return ok;
}

QString QtDialogs::InputPassword(QWidget* parent, const QString& caption, const QString& prompt)
{
    PasswordPrompt dialog(caption, prompt, parent);
    // A cancelled prompt returns an empty string, the same as an empty entry.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The field is emptied as its text is taken, before the dialog goes away.
    return dialog.TakeText();
}

QString QtDialogs::InputPassphrase(QWidget* parent, const QString& caption, const QString& prompt)
{
    PasswordPrompt dialog(caption, prompt, parent, PasswordPrompt::Kind::Passphrase);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.TakeText();
}

} // namespace sigilo::ui
