#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace sigilo::ui {

// Public keys shown to be handed to others: read only, selected, with
// "Copiar" to put them on the clipboard. Return and Escape close it.
class RecipientBox final : public QDialog {
    Q_OBJECT
public:
    RecipientBox(const QString& caption, const QString& text, const QString& recipients, QWidget* parent = nullptr);

    [[nodiscard]] QPlainTextEdit* Recipients() const { return recipients_; }
    [[nodiscard]] QPushButton* CopyButton() const { return copy_; }

private:
    QPlainTextEdit* recipients_;
    QPushButton* copy_;
};

} // namespace sigilo::ui
