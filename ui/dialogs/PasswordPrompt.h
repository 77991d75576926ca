#pragma once

#include <QDialog>

class QLineEdit;

namespace sigilo::ui {

// The masked prompt. For the line cipher's password only characters that
// have a Windows-1252 byte can be typed; a protected document's passphrase
// takes any text. The field cannot be copied from and is cleared once read.
class PasswordPrompt final : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Password, Passphrase };
    PasswordPrompt(const QString& caption, const QString& prompt, QWidget* parent = nullptr,
                   Kind kind = Kind::Password);
    ~PasswordPrompt() override;

    // The text entered, in a string of its own (the caller wipes it); the
    // field's buffer is overwritten as it is taken.
    QString TakeText();
    [[nodiscard]] QLineEdit* Field() const { return field_; }

private:
    QLineEdit* field_;
};

} // namespace sigilo::ui
