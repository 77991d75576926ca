#pragma once

#include "protect/AgeStanza.h"
#include "protect/SecureBytes.h"
#include "protect/SshCrypto.h"
#include "protect/SshPublicKey.h"

#include <optional>
#include <string_view>

// The stanza for an SSH RSA key: the file key encrypted with RSA-OAEP
// (SHA-256, MGF1-SHA-256, the stanza's label), the key named by its TAG so
// that other keys' stanzas are passed over.
namespace sigilo::protect {

class SshRsaRecipient final : public Recipient {
public:
    // An RSA key (2048 bits at least, as SshPublicKey takes it).
    explicit SshRsaRecipient(SshPublicKey key);
    [[nodiscard]] const SshPublicKey& Key() const { return key_; }
    bool operator==(const SshRsaRecipient& other) const { return key_ == other.key_; }

    [[nodiscard]] Stanza Wrap(const SecureBytes& fileKey) const override;

private:
    SshPublicKey key_;
    RsaPublicKey rsa_;
};

class SshRsaIdentity final : public Identity {
public:
    // Throws KeyError (RsaTooShort) under 2048 bits.
    explicit SshRsaIdentity(RsaPrivateKey key);
    [[nodiscard]] const SshRsaRecipient& Recipient() const { return recipient_; }

    [[nodiscard]] std::string_view Type() const override { return kSshRsaType; }
    // Nothing for another key's stanza (its TAG) or one that OAEP does not
    // open: that is a wrong key, not a damaged file.
    [[nodiscard]] std::optional<SecureBytes> Unwrap(const StanzaView& stanza) const override;

private:
    RsaPrivateKey key_;
    SshRsaRecipient recipient_;
};

} // namespace sigilo::protect
