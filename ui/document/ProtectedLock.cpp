#include "ui/document/ProtectedDocument.h"

#include "document/Failure.h"
#include "ui/document/PassphraseAsk.h"

// A protected document locked: sealed with the key it keeps, or for its
// recipients, and opened again with its passphrase or its key file.
namespace sigilo::ui {

void ProtectedDocument::Lock(WipedBytes plain)
{
    if (!Lockable())
        return;
    if (!held_.kept_.Empty()) {
        held_.locked_ = held_.kept_.Seal(plain.View(), held_.armor_);
    } else {
        // For public keys: no secret, no derivation.
        std::vector<protect::X25519Recipient> to = held_.recipients_;
        if (to.empty())
            to.push_back(*held_.opener_);
        held_.locked_ = protect::ProtectBytesFor(plain.View(), to, held_.armor_);
    }
    plain = WipedBytes(); // gone before the document says it changed
    held_.kept_.Clear();
    held_.passphrase_.Clear();
    if (held_.keyFile_)
        keys_->Wipe();
    emit Changed();
}

std::optional<protect::SecureBytes> ProtectedDocument::Unlock(QString& typed)
{
    protect::SecureBytes passphrase = PassphraseBytes(typed);
    if (Locked() && held_.keyFile_)
        return UnlockWithKey(passphrase);
    if (!Locked() || passphrase.Empty())
        return std::nullopt;
    std::optional<protect::KeptKey::Opened> opened;
    try {
        Derive([&] { opened = protect::KeptKey::Open(held_.locked_, passphrase.View()); });
    } catch (const protect::AgeError& e) {
        if (e.Which() == protect::Problem::WrongPassphrase)
            return std::nullopt;
        throw Failure({}, std::string(protect::ProblemText(e.Which())));
    }
    Adopt(State(std::move(passphrase), held_.armor_, std::move(opened->key)));
    return std::move(opened->plain);
}

std::optional<protect::SecureBytes> ProtectedDocument::UnlockWithKey(const protect::SecureBytes& passphrase)
{
    if (!keys_->ReadAgain(held_.keyFile_->path, passphrase.View()))
        return std::nullopt;
    std::optional<DocumentKeys::Opened> opened = keys_->OpenWithLoaded(held_.locked_);
    if (!opened) // the key file is no longer the one it was locked with
        throw Failure(held_.keyFile_->path.toStdString(), std::string(protect::ProblemText(protect::Problem::NoMatch)));
    Adopt(State(std::move(held_.recipients_), std::move(held_.opener_), held_.armor_, std::move(opened->keyFile)));
    return std::move(opened->plain);
}

} // namespace sigilo::ui
