#pragma once

#include "ui/dialogs/Dialogs.h"
#include "ui/document/DocumentKeys.h"
#include "ui/document/KeyRing.h"
#include "ui/document/ProtectedDocument.h"

#include <QObject>

namespace sigilo::ui {

class RecipientList;

// The user's keys in the window: making one, showing its recipient, the
// key files read for this session (kept in a KeyRing until Wipe), and what
// documents for recipients need of them, with the prompts that go with it.
// Nothing is written but the key file the user names.
class SessionKeys final : public QObject, public DocumentKeys {
    Q_OBJECT
public:
    SessionKeys(Dialogs& dialogs, QWidget* window, KeyWork work);
    ~SessionKeys() override;

    // A key file's passphrase is being tried or set: nothing may change.
    [[nodiscard]] bool Busy() const override { return busy_; }
    [[nodiscard]] const KeyRing& Ring() const { return ring_; }

    // "Crear mi clave...": a new identity, saved where the user says in a
    // key file protected with a passphrase typed twice, loaded, and its
    // recipient shown. Throws Failure when the file cannot be written.
    void CreateKey();
    // The recipients of a key file the user picks, shown to be copied.
    void ShowKeyRecipients();
    // Reads a key file into the ring (asking its passphrase, again while
    // wrong); false when the user gives up. Throws Failure. A file already
    // read is not read again.
    bool LoadKeyFile(const QString& path);
    // Every identity wiped; the key files can be read again.
    void Wipe() override { ring_.Wipe(); }
    // Reads a key file again, after Wipe, with its passphrase (not used for
    // a key file that has none) as a lock's panel took it: false when it is
    // wrong. Throws Failure.
    [[nodiscard]] bool ReadAgain(const QString& path, std::string_view passphrase) override;

    [[nodiscard]] std::optional<bool> ChooseRecipients() override;
    [[nodiscard]] std::optional<std::vector<protect::X25519Recipient>>
    AskRecipients(const std::vector<protect::X25519Recipient>& known, bool othersUnknown) override;
    [[nodiscard]] std::optional<Opened> OpenWithKeys(std::string_view file) override;
    [[nodiscard]] std::optional<KeyFileName>
    KeyFileFor(const std::vector<protect::X25519Recipient>& recipients) const override;
    [[nodiscard]] std::optional<Opened> OpenWithLoaded(std::string_view file) const override;

signals:
    void Working(bool working);

private:
    void Derive(const std::function<void()>& work);
    // The identities of a key file's bytes into the ring; false for a wrong
    // passphrase. Throws Failure.
    [[nodiscard]] bool Take(const QString& path, const protect::SecureBytes& file, std::string_view passphrase);
    // The lines with the recipients of a key file the user picks added.
    [[nodiscard]] QString WithOwnKey(const QString& text);
    [[nodiscard]] QString WithRecipientsFile(const QString& text);
    // The user's own recipient added when they agree, if it is not there;
    // false when the question was closed unanswered.
    [[nodiscard]] bool OfferOwnKey(RecipientList& list);

    Dialogs& dialogs_;
    QWidget* window_;
    KeyWork work_;
    KeyRing ring_;
    bool busy_ = false;
    FileDialogState newKey_;
    FileDialogState keyFile_;
    FileDialogState recipientsFile_;
};

} // namespace sigilo::ui
