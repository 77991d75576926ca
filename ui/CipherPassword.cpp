/*
 * Turns the line cipher's password on and off. Toggle either clears the held key and hands the
 * cleared key to the cipher, or asks for a password, checks it and hands it over. CommandText and
 * StatusText read the same key, so they follow each Toggle that succeeds.
 */
#include "ui/CipherPassword.h"

#include "document/Failure.h"
#include "ui/SecretText.h"
#include "ui/dialogs/Dialogs.h"

namespace sigilo::ui {
namespace {

const QString kCaption = QStringLiteral("Contraseña");
const QString kBlankPasswordCaption = QStringLiteral("Aviso de contraseña");

QString FromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

CipherPassword::CipherPassword(LineCipher& cipher, Dialogs& dialogs) : cipher_(cipher), dialogs_(dialogs) {}

bool CipherPassword::Toggle(QWidget* window)
{
    if (!key_.Blank()) {
        key_.Clear();
        key_.ApplyTo(cipher_);
        return true;
    }
    QString typed = dialogs_.InputPassword(
        window, kCaption, QStringLiteral("Introduzca su contraseña. SIGILO diferencia mayúsculas y minúsculas"));
    const PasswordStatus status = key_.SetFromUtf16(Utf16(typed));
    // The typed copy is wiped as soon as the key holds it, before any message box is shown.
    WipeText(typed);
    if (status != PasswordStatus::Ok) {
        // The prompt lets no such text through; refuse it all the same.
        dialogs_.MessageBox(window, kCaption, FromUtf8(PasswordStatusText(status)), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // A password that leaves the key blank is not applied, so the cipher keeps no password and
    // false is returned.
    if (key_.Blank()) {
        dialogs_.MessageBox(window, kBlankPasswordCaption, FromUtf8(text::kBlankPassword), MsgIcon::Information,
                            MsgButtons::Ok);
        return false;
    }
    key_.ApplyTo(cipher_);
    return true;
}

QString CipherPassword::CommandText() const
{
    return key_.Blank() ? QStringLiteral("Contraseña") : QStringLiteral("Quitar Contraseña");
}

QString CipherPassword::StatusText() const
{
    return key_.Blank() ? QStringLiteral("Sin Contraseña") : QStringLiteral("Con contraseña");
}

} // namespace sigilo::ui
