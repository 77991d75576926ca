#pragma once

#include "protect/AgeLimits.h"
#include "protect/AgeStanza.h"
#include "protect/SecureBytes.h"

#include <string>
#include <string_view>

// The key of a document protected with a passphrase, kept from the one key
// derivation that opened or wrote it: its file key and the scrypt stanza
// that holds that key wrapped under the passphrase. With it the document is
// written again at once, as a file that only the passphrase opens (a new
// payload nonce each time); once it is cleared, nothing but the passphrase
// opens what it wrote.
namespace sigilo::protect {

class KeptKey {
public:
    KeptKey() = default;
    // A new file key, wrapped under passphrase with a new salt: one
    // derivation.
    static KeptKey Derive(std::string_view passphrase, int workFactor = kDefaultWorkFactor);

    struct Opened;
    // Opens a file protected with a passphrase (binary or armored), keeping
    // its key: one derivation. Throws AgeError as UnprotectBytes does.
    static Opened Open(std::string_view file, std::string_view passphrase, int maxWorkFactor = kMaxWorkFactor);

    [[nodiscard]] bool Empty() const { return fileKey_.Empty(); }
    // A whole protected file of plaintext. Not on an empty key.
    [[nodiscard]] std::string Seal(std::string_view plaintext, bool armor) const;
    // The file key wiped; the stanza alone opens nothing.
    void Clear() noexcept;

private:
    KeptKey(SecureBytes fileKey, Stanza stanza) : fileKey_(std::move(fileKey)), stanza_(std::move(stanza)) {}
    SecureBytes fileKey_;
    Stanza stanza_;
};

struct KeptKey::Opened {
    SecureBytes plain;
    KeptKey key;
};

} // namespace sigilo::protect
