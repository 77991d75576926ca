/*
 * Asks for passphrases through Dialogs and turns them into UTF-8 bytes in SecureBytes, wiping the
 * typed QString. AskPassphrase loops until it gets a non-empty passphrase within the byte limit or
 * the user cancels. AskNewPassphrase builds on it with a second, confirming entry.
 */
#include "ui/document/PassphraseAsk.h"

#include "ui/SecretText.h"
#include "ui/dialogs/Dialogs.h"

#include "protect/AgeLimits.h"

#include <QStringEncoder>

namespace sigilo::ui {

protect::SecureBytes PassphraseBytes(QString& typed)
{
    QStringEncoder utf8(QStringEncoder::Utf8);
    // requiredSpace gives an upper bound for that many UTF-16 units; the buffer is then cut to
    // what was written, so "ñ" ends up as its 2 bytes.
    protect::SecureBytes bytes(static_cast<std::size_t>(utf8.requiredSpace(typed.size())));
    char* begin = reinterpret_cast<char*>(bytes.Data());
    const char* end = utf8.appendToBuffer(begin, typed);
    bytes.Truncate(static_cast<std::size_t>(end - begin));
    WipeText(typed);
    return bytes;
}

std::optional<protect::SecureBytes> AskPassphrase(Dialogs& dialogs, QWidget* window, const QString& caption,
                                                  const QString& prompt)
{
    while (true) {
        QString typed = dialogs.InputPassphrase(window, caption, prompt);
        // A null string is taken as a cancel; an empty but non-null one is an empty entry, refused
        // and asked again.
        if (typed.isNull())
            return std::nullopt;
        if (typed.isEmpty()) {
            dialogs.MessageBox(window, caption, QStringLiteral("La frase de paso no puede estar vacía"),
                               MsgIcon::Warning, MsgButtons::Ok);
            continue;
        }
        protect::SecureBytes bytes = PassphraseBytes(typed);
        // The limit applies to the encoded bytes, not to the characters typed.
        if (bytes.Size() <= protect::kMaxPassphraseBytes)
            return bytes;
        // sigilo-cli takes no more: a document must open in both.
        dialogs.MessageBox(window, caption,
                           QStringLiteral("La frase de paso tiene más de %1 bytes").arg(protect::kMaxPassphraseBytes),
                           MsgIcon::Warning, MsgButtons::Ok);
    }
}

std::optional<protect::SecureBytes> AskNewPassphrase(Dialogs& dialogs, QWidget* window, const QString& caption,
                                                     const QString& prompt, const QString& mismatch)
{
    std::optional<protect::SecureBytes> first = AskPassphrase(dialogs, window, caption, prompt);
    if (!first)
        return std::nullopt;
    // The repeat skips AskPassphrase's checks: it only has to equal the first entry, which already
    // passed them.
    QString second = dialogs.InputPassphrase(window, caption, QStringLiteral("Repita la frase de paso"));
    if (second.isNull())
        return std::nullopt;
    const protect::SecureBytes again = PassphraseBytes(second);
    // On a mismatch the first passphrase is dropped along with its optional, and nothing is
    // returned.
    if (again.View() != first->View()) {
        dialogs.MessageBox(window, caption, mismatch, MsgIcon::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    return first;
}

} // namespace sigilo::ui
