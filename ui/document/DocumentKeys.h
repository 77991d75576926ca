#pragma once

#include "protect/SecureBytes.h"
#include "protect/X25519Stanza.h"

#include <optional>
#include <string_view>
#include <vector>

namespace sigilo::ui {

// What a document protected for recipients (public keys) asks of the
// session's keys.
class DocumentKeys {
public:
    struct Opened {
        protect::SecureBytes plain;
        protect::X25519Recipient opener; // of the identity that opened it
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
};

} // namespace sigilo::ui
