#pragma once

#include <QDialog>

class QLineEdit;

namespace sigilo::ui {

// The masked password prompt. Only characters that have a Windows-1252 byte
// can be typed; the field cannot be copied from and is cleared once read.
class PasswordPrompt final : public QDialog {
    Q_OBJECT
public:
    PasswordPrompt(const QString& caption, const QString& prompt, QWidget* parent = nullptr);
    ~PasswordPrompt() override;

    // The text entered; the field is wiped as it is taken.
    QString TakeText();
    [[nodiscard]] QLineEdit* Field() const { return field_; }

private:
    void WipeField();
    QLineEdit* field_;
};

} // namespace sigilo::ui
