#pragma once

#include "protect/Age.h"
#include "protect/KeptKey.h"
#include "protect/SecureBytes.h"
#include "ui/document/Background.h"
#include "ui/document/DocumentKeys.h"
#include "ui/document/WipedBytes.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace sigilo::ui {

class Dialogs;
struct FileDialogState;

// How the window derives keys: the scrypt work factor of the files it
// writes, and where the work runs (empty: off the window's thread, see
// Background.h). Tests make both cheaper.
struct KeyWork {
    int workFactor = protect::kDefaultWorkFactor;
    KeyRunner run;
};

// The open document's protection: the passphrase a protected document is
// held with, the prompts that ask for it and the key derivations. Open and
// Save prepare what they would make of the document; nothing changes until
// the caller has put that in place and calls Adopt. A protected document
// can be locked: its text is then held only as the protected file it would
// be saved as, which the passphrase alone opens, or for recipients, the key
// file (a loaded identity's) that opens it here.
class ProtectedDocument final : public QObject {
    Q_OBJECT
public:
    // The state a successful open or save leaves the document in.
    class State {
    public:
        State() = default;
        [[nodiscard]] bool Protected() const { return !passphrase_.Empty() || Locked() || ForRecipients(); }
        [[nodiscard]] bool Locked() const { return !locked_.empty(); }
        [[nodiscard]] bool ForRecipients() const { return !recipients_.empty() || opener_.has_value(); }

    private:
        friend class ProtectedDocument;
        State(protect::SecureBytes passphrase, bool armor, protect::KeptKey kept)
            : passphrase_(std::move(passphrase)), armor_(armor), kept_(std::move(kept))
        {
        }
        State(std::vector<protect::X25519Recipient> recipients, std::optional<protect::X25519Recipient> opener,
              bool armor, std::optional<DocumentKeys::KeyFileName> keyFile)
            : armor_(armor), recipients_(std::move(recipients)), opener_(std::move(opener)),
              keyFile_(std::move(keyFile))
        {
        }
        protect::SecureBytes passphrase_;
        bool armor_ = false;    // written as ASCII armor
        protect::KeptKey kept_; // from the last derivation, while unlocked
        std::string locked_;    // while locked: the document as a protected file
        // For recipients: all of them when saved here; when opened with a
        // key, only the recipient of that key is known.
        std::vector<protect::X25519Recipient> recipients_;
        std::optional<protect::X25519Recipient> opener_;
        // For recipients: the key file that opens it here, to lock it with.
        std::optional<DocumentKeys::KeyFileName> keyFile_;
    };

    struct Opened {
        // The document's bytes in the file form: the file itself, or its
        // decrypted text in guarded memory.
        std::string_view bytes;
        protect::SecureBytes plain;
        State state;
    };

    struct Saving {
        WipedBytes bytes; // what to write
        State state;
    };

    ProtectedDocument(Dialogs& dialogs, QWidget* window, KeyWork work);
    ~ProtectedDocument() override;

    [[nodiscard]] bool Protected() const { return held_.Protected(); }
    [[nodiscard]] bool Locked() const { return held_.Locked(); }
    // Protected, unlocked, and with a key kept to lock it with, or for
    // recipients with a key file here that opens it.
    [[nodiscard]] bool Lockable() const
    {
        return !Locked() && (!held_.kept_.Empty() || (keys_ && held_.keyFile_.has_value()));
    }
    // The key file that unlocks it, for a document for recipients.
    [[nodiscard]] const std::optional<DocumentKeys::KeyFileName>& UnlockKeyFile() const { return held_.keyFile_; }
    // Protected for recipients (public keys) rather than a passphrase.
    [[nodiscard]] bool ForRecipients() const { return held_.ForRecipients(); }
    // The recipients it is saved for without asking (0 when opened with a key).
    [[nodiscard]] std::size_t RecipientCount() const { return held_.recipients_.size(); }
    // What the status bar says of a protected document, and its tip.
    [[nodiscard]] QString StatusText() const;
    [[nodiscard]] QString StatusTip() const;
    // Where documents for recipients find their keys; none: they are refused.
    void UseKeys(DocumentKeys* keys) { keys_ = keys; }
    // A key is being derived, for it or a key file: the document must not
    // change meanwhile.
    [[nodiscard]] bool Busy() const { return busy_ || (keys_ && keys_->Busy()); }

    // What a file read from disk holds: plain bytes as they are, a
    // protected file decrypted once its passphrase is given. Nothing when
    // the user gives up; throws Failure for a damaged file.
    [[nodiscard]] std::optional<Opened> Open(std::string_view file);
    // What to write for the document's bytes (the file form) to the file
    // chosen in state: plain, or protected with the passphrase held or a new
    // one (armored again if it was opened so). Nothing when the user stops.
    // While locked, the file held is what is written, and only protected.
    [[nodiscard]] std::optional<Saving> Save(const FileDialogState& state, WipedBytes plain);
    // Saves the document to the file chosen in state: the file is checked
    // writable first (nothing is asked for one that cannot be written), then
    // what Save makes of text() is written in its place and adopted. False
    // when the user stops; throws Failure with the reason, nothing changed.
    [[nodiscard]] bool SaveTo(const FileDialogState& state, const std::function<WipedBytes()>& text);
    // The open or save that gave state has succeeded: the document is now
    // what it says. The one place where the protection changes.
    void Adopt(State state);
    // The document is gone (New, closing): nothing held any more.
    void Forget() { Adopt({}); }

    // Locks a Lockable document whose text (the file form) is plain, with
    // no key derivation: the passphrase and every key that opens the text
    // without it are wiped. A document for recipients is sealed for
    // them (or, opened with a key, for that key alone) and every loaded
    // identity is wiped. Any other document is left as it is.
    void Lock(WipedBytes plain);
    // The text of the locked document, once typed (wiped where it is) is
    // its passphrase, or its key file's (a key file without one is read
    // again whatever is typed): one derivation. Nothing for a wrong
    // passphrase, the document still locked; throws Failure for any other
    // fault. Locking again needs no derivation after it; each save derives anew.
    [[nodiscard]] std::optional<protect::SecureBytes> Unlock(QString& typed);

    // The Save dialog offers what the document is.
    void OfferIn(FileDialogState& save) const;

    static const QString kFilter; // "Documento protegido (*.age)"

signals:
    void Changed();
    // A key derivation starts (true) or has ended (false).
    void Working(bool working);

private:
    static const QString kCaption; // of its boxes

    // Whether the save is to be protected; asks when the type chosen and the
    // name's ending disagree.
    [[nodiscard]] bool WantsProtection(const FileDialogState& state);
    // Above the default work factor, the user is told what the derivation
    // will cost first, and may stop.
    [[nodiscard]] bool MayDerive(int workFactor);
    // A passphrase typed, not empty; nothing when cancelled.
    void Derive(const std::function<void()>& work);
    // Save while locked: the file held, as it is.
    [[nodiscard]] std::optional<Saving> SaveLocked(const FileDialogState& state);

    [[nodiscard]] std::optional<protect::SecureBytes> UnlockWithKey(const protect::SecureBytes& passphrase);

    // What a save for recipients writes; nothing when the user stops.
    [[nodiscard]] std::optional<Saving> SaveForRecipients(std::string_view plain);

    Dialogs& dialogs_;
    QWidget* window_;
    KeyWork work_;
    DocumentKeys* keys_ = nullptr;
    State held_;
    bool busy_ = false;
};

} // namespace sigilo::ui
