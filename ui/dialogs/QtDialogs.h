/*
 * Declares the Qt-widget implementation of the Dialogs interface, one override per dialog kind and
 * no data members, so one instance can serve every window.
 */
#pragma once

#include "ui/dialogs/Dialogs.h"

namespace sigilo::ui {

// The real dialogs, in Qt widgets.
class QtDialogs final : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    MsgAnswer MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                         MsgButtons buttons) override;
    bool OpenFile(QWidget* parent, FileDialogState& state) override;
    bool SaveFile(QWidget* parent, FileDialogState& state) override;
    bool ChooseFont(QWidget* parent, QFont& font, QColor& color) override;
    // Both secret prompts return a null QString when cancelled, because AskSecret returns {} then.
    QString InputPassword(QWidget* parent, const QString& caption, const QString& prompt) override;
    QString InputPassphrase(QWidget* parent, const QString& caption, const QString& prompt) override;
    // Counts above INT_MAX are offered only up to INT_MAX.
    std::optional<std::size_t> InputLineNumber(QWidget* parent, std::size_t current, std::size_t count) override;
    // Returns -1 for Cancelar, as RunChoiceBox does.
    int Choose(QWidget* parent, const QString& caption, const QString& text, const QStringList& buttons) override;
    RecipientsAnswer EditRecipients(QWidget* parent, const RecipientsRequest& request) override;
    void ShowRecipients(QWidget* parent, const QString& caption, const QString& text,
                        const QString& recipients) override;
};

} // namespace sigilo::ui
