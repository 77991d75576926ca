/*
 * Decides what a save writes and what protection the document is left with. SaveTo checks the file
 * is writable, calls Save with the current text, writes the bytes and only then calls Adopt, so
 * held_ changes only once the file is on disk. Save sends a locked document to SaveLocked, an
 * unwanted protection to a plain copy, and otherwise goes to SaveForRecipients or a passphrase
 * derivation. Each path returns a Saving whose State the caller adopts, or nothing when the user
 * stops at a prompt.
 */
#include "ui/document/ProtectedDocument.h"

#include "ui/dialogs/Dialogs.h"
#include "ui/document/DocumentFile.h"
#include "ui/document/PassphraseAsk.h"

#include <QFileInfo>
#include <QString>

// What a save of the document writes: plain, for a passphrase or for
// recipients, as the document is or as the user chooses.
namespace sigilo::ui {

// Both endings are compared without regard to case. Example: "a.TXT" under kFilter asks the user,
// while "a.age" under a filter that is neither kFilter nor the text one is taken as protected
// without a question.
bool ProtectedDocument::WantsProtection(const FileDialogState& state)
{
    const QString name = QFileInfo(state.fileName).fileName();
    const bool ageName = name.endsWith(QLatin1String(".age"), Qt::CaseInsensitive);
    const bool txtName = name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    const bool ageFilter = state.selectedFilter == kFilter;
    // The type chosen and the name's ending disagree: which was meant?
    if ((ageFilter && txtName) || (state.selectedFilter == TextFilter() && ageName)) {
        const QString text =
            QStringLiteral("El nombre «%1» termina en %2, pero el tipo elegido es «%3». ¿Quiere guardarlo "
                           "como documento protegido?")
                .arg(name, ageName ? QStringLiteral(".age") : QStringLiteral(".txt"), state.selectedFilter);
        // Only Yes means protected; No, or closing the box, counts as a plain save.
        return dialogs_.MessageBox(window_, ConfirmCaption(), text, MsgIcon::Warning, MsgButtons::YesNo) ==
               MsgAnswer::Yes;
    }
    return ageFilter || ageName;
}

std::optional<ProtectedDocument::Saving> ProtectedDocument::SaveLocked(const FileDialogState& state)
{
    // A locked document holds only its sealed file, so no plain text exists to write; refusing
    // leaves everything as it was.
    if (!WantsProtection(state)) {
        dialogs_.MessageBox(window_, kCaption,
                            QStringLiteral("El documento está bloqueado: desbloquéelo con su frase de paso para "
                                           "guardarlo sin protección"),
                            MsgIcon::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    // Opened with a key, it was sealed for that key alone.
    if (held_.recipients_.empty() && held_.opener_ &&
        dialogs_.MessageBox(window_, ConfirmCaption(),
                            QStringLiteral("El documento está bloqueado y se abrió con su clave: se guardará "
                                           "protegido solo para ella. ¿Quiere guardarlo así? Para elegir sus "
                                           "destinatarios, desbloquéelo antes"),
                            MsgIcon::Warning, MsgButtons::YesNoDefaultNo) != MsgAnswer::Yes)
        return std::nullopt;
    // The state keeps the same recipients, opener, armor and key file, and copies locked_ so the
    // document is still locked after Adopt. For a passphrase-locked document the recipients and
    // opener are empty, so it stays Protected through locked_ alone.
    State same(held_.recipients_, held_.opener_, held_.armor_, held_.keyFile_);
    same.locked_ = held_.locked_;
    return Saving{WipedBytes(std::string(held_.locked_)), std::move(same)};
}

std::optional<ProtectedDocument::Saving> ProtectedDocument::Save(const FileDialogState& state, WipedBytes plain)
{
    if (Locked())
        return SaveLocked(state);
    if (!WantsProtection(state)) {
        if (Protected() &&
            dialogs_.MessageBox(window_, ConfirmCaption(),
                                QStringLiteral("El documento está protegido. ¿Quiere guardarlo sin protección, "
                                               "como texto que cualquiera puede leer?"),
                                MsgIcon::Warning, MsgButtons::YesNoDefaultNo) != MsgAnswer::Yes)
            return std::nullopt;
        // The default State has no passphrase, lock or recipients, so adopting it removes all
        // protection.
        return Saving{std::move(plain), {}};
    }
    bool forRecipients = ForRecipients();
    // Only an unprotected document is asked which kind of protection to use, and only when keys_
    // is set; a protected document keeps its kind.
    if (keys_ && !Protected()) {
        const std::optional<bool> chosen = keys_->ChooseRecipients();
        if (!chosen)
            return std::nullopt;
        forRecipients = *chosen;
    }
    if (forRecipients)
        return SaveForRecipients(plain.View());
    // The held passphrase is copied so held_ keeps its own until Adopt replaces it.
    std::optional<protect::SecureBytes> passphrase =
        Protected()
            ? protect::SecureBytes::Copy(held_.passphrase_.View())
            : AskNewPassphrase(dialogs_, window_, kCaption,
                               QStringLiteral("Escriba una frase de paso para proteger el documento"),
                               QStringLiteral("Las frases de paso no coinciden: el documento no se ha guardado"));
    if (!passphrase)
        return std::nullopt;
    // An armored document stays armored.
    const bool armor = Protected() && held_.armor_;
    std::string file;
    protect::KeptKey kept;
    // Each save derives a fresh key at the configured work factor inside Derive, so Busy() is true
    // meanwhile. The key goes into the new State so a later Lock can seal without another
    // derivation.
    Derive([&] {
        kept = protect::KeptKey::Derive(passphrase->View(), work_.workFactor);
        file = kept.Seal(plain.View(), armor);
    });
    return Saving{WipedBytes(std::move(file)), State(std::move(*passphrase), armor, std::move(kept))};
}

bool ProtectedDocument::SaveTo(const FileDialogState& state, const std::function<WipedBytes()>& text)
{
    // This runs before Save, so nothing is asked for a file that cannot be written, and text() is
    // never called when it throws.
    CheckDocumentFileWritable(state.fileName);
    std::optional<Saving> saving = Save(state, text());
    if (!saving)
        return false;
    SaveDocumentFile(state.fileName, saving->bytes.View());
    // If SaveDocumentFile throws, this line is not reached and the protection held stays
    // unchanged.
    Adopt(std::move(saving->state));
    return true;
}

std::optional<ProtectedDocument::Saving> ProtectedDocument::SaveForRecipients(std::string_view plain)
{
    // The recipients given before are kept; a document opened with a key
    // asks, starting from that key's.
    std::vector<protect::X25519Recipient> recipients = held_.recipients_;
    if (recipients.empty()) {
        std::vector<protect::X25519Recipient> known;
        if (held_.opener_)
            known.push_back(*held_.opener_);
        std::optional<std::vector<protect::X25519Recipient>> asked =
            keys_->AskRecipients(known, held_.opener_.has_value());
        if (!asked)
            return std::nullopt;
        recipients = std::move(*asked);
    }
    // The held armor flag is reused. The new state has no opener, because every recipient is now
    // known. keyFile is set only when a loaded key matches a recipient, and Lockable depends on
    // that.
    const bool armor = held_.armor_;
    std::string file = protect::ProtectBytesFor(plain, recipients, armor);
    std::optional<DocumentKeys::KeyFileName> keyFile = keys_->KeyFileFor(recipients);
    return Saving{WipedBytes(std::move(file)), State(std::move(recipients), {}, armor, std::move(keyFile))};
}

} // namespace sigilo::ui
