/*
 * Implements each Dialogs entry with a Qt dialog run modally on the stack, so each call blocks
 * until the user answers. The file dialogs share RunFileDialog, which reads the FileDialogState
 * and writes it back. The two secret prompts share AskSecret around PasswordPrompt. The other
 * calls wrap QMessageBox, QuestionBox, FontBox, QInputDialog, RunChoiceBox, RecipientsBox and
 * RecipientBox, and turn their outcome into the interface's return types.
 */
#include "ui/dialogs/QtDialogs.h"

#include "ui/dialogs/ChoiceBox.h"
#include "ui/dialogs/FileIcons.h"
#include "ui/dialogs/FontBox.h"
#include "ui/dialogs/PasswordPrompt.h"
#include "ui/dialogs/QuestionBox.h"
#include "ui/dialogs/RecipientBox.h"
#include "ui/dialogs/RecipientsBox.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace sigilo::ui {
namespace {

bool RunFileDialog(QWidget* parent, FileDialogState& state, QFileDialog::AcceptMode mode)
{
    FileIcons icons; // never reads a file to draw it; outlives the dialog
    const QString title = !state.title.isEmpty()            ? state.title
                          : mode == QFileDialog::AcceptOpen ? QStringLiteral("Abrir")
                                                            : QStringLiteral("Guardar como");
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(mode);
    // ExistingFile lets Open pick only a file that exists; AnyFile lets Save name a new one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(state.defaultSuffix);
    dialog.setIconProvider(&icons);
    dialog.setNameFilters(state.filters);
    // ReadOnly off keeps the dialog's file model writable.
    dialog.setOption(QFileDialog::ReadOnly, false);
    // The suffix added to a bare name follows the filter chosen ("*.age").
    const auto suffixOf = [](const QString& filter) {
        const qsizetype dot = filter.indexOf(QLatin1String("(*."));
        return dot < 0 ? QString() : filter.mid(dot + 3).chopped(1);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixOf](const QString& filter) {
        if (const QString suffix = suffixOf(filter); !suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    });
    // The remembered filter's suffix is set here directly, without relying on filterSelected.
    if (!state.selectedFilter.isEmpty()) {
        dialog.selectNameFilter(state.selectedFilter);
        if (const QString suffix = suffixOf(state.selectedFilter); !suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    }
    if (!state.fileName.isEmpty())
        dialog.selectFile(state.fileName);
    // A cancel, or an accept with no file, leaves state untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Only the first selected file is kept. The filter is read back so the next dialog opens on
    // it.
    state.fileName = dialog.selectedFiles().constFirst();
    state.selectedFilter = dialog.selectedNameFilter();
    return true;
}

// What was typed in a masked prompt, or nothing when it was cancelled.
QString AskSecret(QWidget* parent, const QString& caption, const QString& prompt, PasswordPrompt::Kind kind)
{
    PasswordPrompt dialog(caption, prompt, parent, kind);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.TakeText();
}

} // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    // Escape answers the box as OK.
    box.setEscapeButton(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK")); // the caption the program names
    box.exec();
}

MsgAnswer QtDialogs::MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                                MsgButtons buttons)
{
    const QMessageBox::Icon qicon = icon == MsgIcon::Error     ? QMessageBox::Critical
                                    : icon == MsgIcon::Warning ? QMessageBox::Warning
                                                               : QMessageBox::Information;
    if (buttons == MsgButtons::Ok) {
        QMessageBox box(qicon, caption, text, QMessageBox::Ok, parent);
        // ApplicationModal blocks every window of the program, not only parent.
        box.setWindowModality(Qt::ApplicationModal);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK")); // the caption the program names
        box.exec();
        return MsgAnswer::Ok;
    }
    QuestionBox box(qicon, caption, text, parent);
    box.setWindowModality(Qt::ApplicationModal);
    // With YesNoDefaultNo, Return presses No.
    box.setDefaultButton(buttons == MsgButtons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Yes);
    box.exec();
    // None comes back when the box ended without a click on Yes or No, as after reject().
    switch (box.Answered()) {
    case QuestionBox::Answer::Yes: return MsgAnswer::Yes;
    case QuestionBox::Answer::No: return MsgAnswer::No;
    case QuestionBox::Answer::None: break;
    }
    return MsgAnswer::None;
}

bool QtDialogs::OpenFile(QWidget* parent, FileDialogState& state)
{
    return RunFileDialog(parent, state, QFileDialog::AcceptOpen);
}

bool QtDialogs::SaveFile(QWidget* parent, FileDialogState& state)
{
    return RunFileDialog(parent, state, QFileDialog::AcceptSave);
}

bool QtDialogs::ChooseFont(QWidget* parent, QFont& font, QColor& color)
{
    FontBox box(font, color, parent);
    // On cancel, font and color keep their old values.
    if (box.exec() != QDialog::Accepted)
        return false;
    font = box.Font();
    color = box.Color();
    return true;
}

QString QtDialogs::InputPassword(QWidget* parent, const QString& caption, const QString& prompt)
{
    return AskSecret(parent, caption, prompt, PasswordPrompt::Kind::Password);
}

QString QtDialogs::InputPassphrase(QWidget* parent, const QString& caption, const QString& prompt)
{
    return AskSecret(parent, caption, prompt, PasswordPrompt::Kind::Passphrase);
}

std::optional<std::size_t> QtDialogs::InputLineNumber(QWidget* parent, std::size_t current, std::size_t count)
{
    // count and current are size_t, but the spin field holds an int. Both are therefore clamped to
    // INT_MAX before the casts, so with count 5 the range is 1 to 5.
    constexpr std::size_t kMost = 2147483647; // what the box's field holds
    const int most = static_cast<int>(std::min(count, kMost));
    QInputDialog box(parent);
    box.setWindowTitle(QStringLiteral("Ir a la línea"));
    box.setLabelText(QStringLiteral("Número de línea (1 - %1):").arg(most));
    box.setInputMode(QInputDialog::IntInput);
    box.setIntRange(1, most);
    box.setIntValue(static_cast<int>(std::min(current, kMost)));
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Cancel"));
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    // intValue lies within 1 to most, so the cast back to size_t is exact.
    return static_cast<std::size_t>(box.intValue());
}

int QtDialogs::Choose(QWidget* parent, const QString& caption, const QString& text, const QStringList& buttons)
{
    return RunChoiceBox(parent, caption, text, buttons);
}

RecipientsAnswer QtDialogs::EditRecipients(QWidget* parent, const RecipientsRequest& request)
{
    RecipientsBox box(request, parent);
    return box.Run();
}

void QtDialogs::ShowRecipients(QWidget* parent, const QString& caption, const QString& text, const QString& recipients)
{
    RecipientBox box(caption, text, recipients, parent);
    box.exec();
}

} // namespace sigilo::ui
