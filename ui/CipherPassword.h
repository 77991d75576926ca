#pragma once

#include "document/Password.h"

#include <QString>

class QWidget;

namespace sigilo {
class LineCipher;
}

namespace sigilo::ui {

class Dialogs;

// The line cipher's password, as the Contraseña command gives it and takes
// it away.
class CipherPassword {
public:
    CipherPassword(LineCipher& cipher, Dialogs& dialogs);

    // With a password, takes it away; without one, asks for it and, once it
    // is checked, gives it to the cipher. True when the password changed.
    bool Toggle(QWidget* window);

    // What the command's button and the status bar say of it.
    [[nodiscard]] QString CommandText() const;
    [[nodiscard]] QString StatusText() const;

private:
    LineCipher& cipher_;
    Dialogs& dialogs_;
    PasswordKey key_;
};

} // namespace sigilo::ui
