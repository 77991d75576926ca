#pragma once

#include "protect/SecureBytes.h"
#include "protect/X25519Stanza.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace sigilo::ui {

// What a document protected for recipients (public keys) asks of the
// session's keys.
class DocumentKeys {
public:
    // A key file read in this session.
    struct KeyFileName {
        QString path;
        bool withPassphrase = false;
    };
    struct Opened {
        protect::SecureBytes plain;
        protect::X25519Recipient opener; // of the identity that opened it
        KeyFileName keyFile;             // that identity's
    };

    virtual ~DocumentKeys() = default;
    // A first protected save: true for recipients, false for a passphrase,
    // nothing when the user stops.
    [[nodiscard]] virtual std::optional<bool> ChooseRecipients() = 0;
    // The recipients to save for, starting from known; othersUnknown when
    // the document was for more than are known. Nothing when the user stops.
    [[nodiscard]] virtual std::optional<std::vector<protect::X25519Recipient>>
    AskRecipients(const std::vector<protect::X25519Recipient>& known, bool othersUnknown) = 0;
    // A file for recipients opened with the identities loaded, asking for
    // key files while none opens it; nothing when the user gives up. Throws
    // Failure.
    [[nodiscard]] virtual std::optional<Opened> OpenWithKeys(std::string_view file) = 0;
    // A key file's passphrase is being tried or set.
    [[nodiscard]] virtual bool Busy() const = 0;

    // What locking a document for recipients asks: the key file of a loaded
    // identity that is one of recipients (nothing when none is); every
    // identity wiped; a key file read again with its passphrase (false when
    // wrong; throws Failure); a file opened with the identities loaded,
    // asking nothing.
    [[nodiscard]] virtual std::optional<KeyFileName>
    KeyFileFor(const std::vector<protect::X25519Recipient>& recipients) const = 0;
    virtual void Wipe() = 0;
    [[nodiscard]] virtual bool ReadAgain(const QString& path, std::string_view passphrase) = 0;
    [[nodiscard]] virtual std::optional<Opened> OpenWithLoaded(std::string_view file) const = 0;
};

} // namespace sigilo::ui
