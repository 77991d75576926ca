#pragma once

#include "ui/dialogs/Dialogs.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sigilo::ui {

// The recipients a document is protected for, one per line, checked as
// they are typed: what is wrong is listed under them and "Proteger" waits
// until nothing is. Return starts a new line, Ctrl+Return protects, Escape
// cancels.
class RecipientsBox final : public QDialog {
    Q_OBJECT
public:
    explicit RecipientsBox(const RecipientsRequest& request, QWidget* parent = nullptr);

    // The box run to its end.
    [[nodiscard]] RecipientsAnswer Run();
    [[nodiscard]] QPlainTextEdit* Lines() const { return lines_; }
    [[nodiscard]] QLabel* Problems() const { return problems_; }
    [[nodiscard]] QPushButton* ProtectButton() const { return protect_; }

private:
    void Check();
    void Finish(RecipientsAction action);

    std::function<QStringList(const QString&)> check_;
    QPlainTextEdit* lines_;
    QLabel* problems_;
    QPushButton* protect_;
    RecipientsAction action_ = RecipientsAction::Cancel;
};

} // namespace sigilo::ui
