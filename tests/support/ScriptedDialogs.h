#pragma once

#include "ui/dialogs/Dialogs.h"

#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Answers the windows' dialogs from a script and records what was asked.
// A dialog with no answer left counts as unexpected and is cancelled.
class ScriptedDialogs final : public sigilo::ui::Dialogs {
public:
    struct Call {
        QString kind; // "message", "box", "open", "save", "font", "password", "passphrase", "line",
                      // "choice", "recipients", "shown"
        QString caption;
        QString text;
        sigilo::ui::MsgIcon icon = sigilo::ui::MsgIcon::Information;
        sigilo::ui::MsgButtons buttons = sigilo::ui::MsgButtons::Ok;
    };

    QList<Call> calls;
    QList<sigilo::ui::MsgAnswer> answers; // for Yes/No boxes
    QList<std::optional<QString>> files;  // for open and save; nullopt cancels
    QList<std::optional<QFont>> fonts;
    QList<QString> passwords;
    QList<QString> passphrases;              // for protected documents; QString() cancels, "" is OK on an empty field
    QList<std::optional<std::size_t>> lines; // for Ir a la línea; nullopt cancels
    QList<int> choices;                      // for Choose: the button's index, -1 cancels
    // For the recipients box: the action and the lines as left (a null text
    // leaves them as shown); the box's check of those lines is kept in
    // recipientProblems.
    QList<sigilo::ui::RecipientsAnswer> recipientAnswers;
    QList<QStringList> recipientProblems;
    QList<QString> shownRecipients; // what each recipients' display showed
    int unexpected = 0;
    QList<sigilo::ui::FileDialogState> fileStates;       // as each file dialog was opened
    std::function<void(const QString&)> afterFileChosen; // runs as a file dialog closes
    QString filter;                                      // if set, the filter the user picks in each file dialog
    // If set, answers the passphrase prompts in place of passphrases (for
    // the real prompt, typed into by keys).
    std::function<QString(const QString& caption, const QString& prompt)> passphraseFrom;

    void ShowMessage(QWidget*, const QString& text) override { calls.append({QStringLiteral("message"), {}, text}); }

    sigilo::ui::MsgAnswer MessageBox(QWidget*, const QString& caption, const QString& text, sigilo::ui::MsgIcon icon,
                                     sigilo::ui::MsgButtons buttons) override
    {
        calls.append({QStringLiteral("box"), caption, text, icon, buttons});
        if (buttons == sigilo::ui::MsgButtons::Ok)
            return sigilo::ui::MsgAnswer::Ok;
        if (answers.isEmpty()) {
            ++unexpected;
            return sigilo::ui::MsgAnswer::No;
        }
        return answers.takeFirst();
    }

    bool OpenFile(QWidget*, sigilo::ui::FileDialogState& state) override { return File(QStringLiteral("open"), state); }
    bool SaveFile(QWidget*, sigilo::ui::FileDialogState& state) override { return File(QStringLiteral("save"), state); }

    QList<QColor> colors; // for the font dialog's colour; none leaves it

    bool ChooseFont(QWidget*, QFont& font, QColor& color) override
    {
        calls.append({QStringLiteral("font"), {}, font.family()});
        if (fonts.isEmpty()) {
            ++unexpected;
            return false;
        }
        const auto f = fonts.takeFirst();
        if (f) {
            font = *f;
            if (!colors.isEmpty())
                color = colors.takeFirst();
        }
        return f.has_value();
    }

    QString InputPassword(QWidget*, const QString& caption, const QString& prompt) override
    {
        return Prompt(QStringLiteral("password"), caption, prompt, passwords);
    }

    QString InputPassphrase(QWidget*, const QString& caption, const QString& prompt) override
    {
        if (passphraseFrom) {
            calls.append({QStringLiteral("passphrase"), caption, prompt});
            return passphraseFrom(caption, prompt);
        }
        return Prompt(QStringLiteral("passphrase"), caption, prompt, passphrases);
    }

    std::optional<std::size_t> InputLineNumber(QWidget*, std::size_t current, std::size_t count) override
    {
        calls.append({QStringLiteral("line"), {}, QStringLiteral("%1 de %2").arg(current).arg(count)});
        if (lines.isEmpty()) {
            ++unexpected;
            return std::nullopt;
        }
        return lines.takeFirst();
    }

    int Choose(QWidget*, const QString& caption, const QString& text, const QStringList& buttons) override
    {
        calls.append({QStringLiteral("choice"), caption, text + u'\n' + buttons.join(u'|')});
        if (choices.isEmpty()) {
            ++unexpected;
            return -1;
        }
        return choices.takeFirst();
    }

    // The call's text is the lines the box starts from; its caption the note.
    sigilo::ui::RecipientsAnswer EditRecipients(QWidget*, const sigilo::ui::RecipientsRequest& request) override
    {
        calls.append({QStringLiteral("recipients"), request.note, request.text});
        if (recipientAnswers.isEmpty()) {
            ++unexpected;
            return {sigilo::ui::RecipientsAction::Cancel, request.text};
        }
        sigilo::ui::RecipientsAnswer answer = recipientAnswers.takeFirst();
        if (answer.text.isNull())
            answer.text = request.text;
        recipientProblems.append(request.check ? request.check(answer.text) : QStringList());
        return answer;
    }

    void ShowRecipients(QWidget*, const QString& caption, const QString& text, const QString& recipients) override
    {
        calls.append({QStringLiteral("shown"), caption, text});
        shownRecipients.append(recipients);
    }

    QStringList Kinds() const
    {
        QStringList k;
        for (const auto& c : calls)
            k.append(c.kind);
        return k;
    }

private:
    QString Prompt(const QString& kind, const QString& caption, const QString& prompt, QList<QString>& script)
    {
        calls.append({kind, caption, prompt});
        if (script.isEmpty()) {
            ++unexpected;
            return {};
        }
        return script.takeFirst();
    }

    bool File(const QString& kind, sigilo::ui::FileDialogState& state)
    {
        calls.append({kind, state.title, state.fileName});
        fileStates.append(state);
        if (files.isEmpty()) {
            ++unexpected;
            return false;
        }
        const auto f = files.takeFirst();
        if (f) {
            state.fileName = *f;
            if (!filter.isEmpty())
                state.selectedFilter = filter;
            if (afterFileChosen)
                afterFileChosen(*f);
        }
        return f.has_value();
    }
};
