#pragma once

#include "protect/AgeStanza.h"
#include "protect/SecureBytes.h"
#include "protect/SshPublicKey.h"

#include <optional>
#include <string>
#include <string_view>

// The stanza for an SSH Ed25519 key: the X25519 stanza on the key's
// Montgomery form, its shared secret tweaked by the key's wire form, and
// the key named by its TAG so that other keys' stanzas are passed over.
namespace sigilo::protect {

class SshEd25519Recipient final : public Recipient {
public:
    // An Ed25519 key. Throws KeyError (SshDamaged) for a point no key has.
    explicit SshEd25519Recipient(SshPublicKey key);
    [[nodiscard]] const SshPublicKey& Key() const { return key_; }
    // The key as an X25519 point.
    [[nodiscard]] const std::string& Point() const { return montgomery_; }
    bool operator==(const SshEd25519Recipient& other) const { return key_ == other.key_; }

    [[nodiscard]] Stanza Wrap(const SecureBytes& fileKey) const override;

private:
    SshPublicKey key_;
    std::string montgomery_; // the key as an X25519 point
};

class SshEd25519Identity final : public Identity {
public:
    // seed: the 32-byte private seed of the key (the first half of
    // OpenSSH's 64-byte private key).
    explicit SshEd25519Identity(const SecureBytes& seed);
    // A copy is a second guarded copy of the secret, wiped with it.
    SshEd25519Identity(const SshEd25519Identity& other);
    SshEd25519Identity& operator=(const SshEd25519Identity& other);
    SshEd25519Identity(SshEd25519Identity&&) noexcept = default;
    SshEd25519Identity& operator=(SshEd25519Identity&&) noexcept = default;
    ~SshEd25519Identity() override = default;

    [[nodiscard]] const SshEd25519Recipient& Recipient() const { return recipient_; }

    [[nodiscard]] std::string_view Type() const override { return kSshEd25519Type; }
    // Nothing for another key's stanza (its TAG) or one that does not open.
    [[nodiscard]] std::optional<SecureBytes> Unwrap(const StanzaView& stanza) const override;

private:
    struct Halves {
        SecureBytes secret;
        std::string publicKey;
    };
    static Halves FromSeed(const SecureBytes& seed);
    explicit SshEd25519Identity(Halves halves);
    SecureBytes secret_; // the X25519 scalar
    SshEd25519Recipient recipient_;
};

} // namespace sigilo::protect
