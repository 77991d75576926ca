#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

class QWidget;

namespace sigilo::ui {

enum class MsgIcon { Error, Warning, Information };
enum class MsgButtons { Ok, YesNo, YesNoDefaultNo };
// None: a Yes/No box the program closed before the user chose.
enum class MsgAnswer { Ok, Yes, No, None };

// The file dialogs' filters for text files and for any file.
[[nodiscard]] inline QString TextFilter() { return QStringLiteral("Texto (*.txt)"); }
[[nodiscard]] inline QString AnyFileFilter() { return QStringLiteral("Todos (*)"); }
// The caption of the boxes that ask before going on.
[[nodiscard]] inline QString ConfirmCaption() { return QStringLiteral("Sigilo Confirmación"); }

// What a file dialog offers, and remembers between uses.
struct FileDialogState {
    QString defaultSuffix = QStringLiteral("txt");
    QStringList filters{TextFilter(), AnyFileFilter()};
    QString fileName;       // the last file chosen
    QString selectedFilter; // the last filter chosen
    QString title;          // the dialog's caption; empty for "Abrir" or "Guardar como"
};

// The recipients box: lines to edit, one recipient each, checked as they
// are typed.
struct RecipientsRequest {
    QString note; // said above the lines
    QString text; // the lines to start from
    // What is wrong with the lines, one sentence each; empty when they may be used.
    std::function<QStringList(const QString& text)> check;
};
enum class RecipientsAction { Cancel, Protect, LoadFile, AddOwnKey };
struct RecipientsAnswer {
    RecipientsAction action = RecipientsAction::Cancel;
    QString text; // the lines as they were left
};

// Every modal dialog the windows show goes through here, so tests can answer
// them. Texts are shown exactly as given.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The plain box: captioned with the application title, no icon, "OK".
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The system box, with its icon and OK or Yes and No (Yes the default,
    // or No with YesNoDefaultNo). Yes and No must be chosen: Escape and the
    // close button do not answer.
    virtual MsgAnswer MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                                 MsgButtons buttons) = 0;
    // On confirm, true and state.fileName and state.selectedFilter updated.
    virtual bool OpenFile(QWidget* parent, FileDialogState& state) = 0;
    virtual bool SaveFile(QWidget* parent, FileDialogState& state) = 0;
    // On confirm, true and font and color set to the choice.
    virtual bool ChooseFont(QWidget* parent, QFont& font, QColor& color) = 0;
    // A masked one-line prompt for the line cipher's password; empty on cancel.
    virtual QString InputPassword(QWidget* parent, const QString& caption, const QString& prompt) = 0;
    // A line number from 1 to count, offering current; nothing when cancelled.
    virtual std::optional<std::size_t> InputLineNumber(QWidget* parent, std::size_t current, std::size_t count) = 0;
    // The same for a protected document's passphrase: any text. Null when
    // cancelled; empty but not null for OK on an empty field.
    virtual QString InputPassphrase(QWidget* parent, const QString& caption, const QString& prompt) = 0;
    // A question answered by one of buttons (the first the default): its
    // index, or -1 for Cancel.
    virtual int Choose(QWidget* parent, const QString& caption, const QString& text, const QStringList& buttons) = 0;
    // Recipients typed or pasted one per line; Protect only when check finds
    // nothing wrong. LoadFile and AddOwnKey ask the caller to add lines and
    // show the box again.
    virtual RecipientsAnswer EditRecipients(QWidget* parent, const RecipientsRequest& request) = 0;
    // Public keys (age1..., one per line) in a box they can be copied from.
    virtual void ShowRecipients(QWidget* parent, const QString& caption, const QString& text,
                                const QString& recipients) = 0;
};

} // namespace sigilo::ui
