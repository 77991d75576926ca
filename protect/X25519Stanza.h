#pragma once

#include "protect/AgeStanza.h"
#include "protect/SecureBytes.h"

#include <string>
#include <string_view>

// The recipient stanza: the file key wrapped for a public key (X25519), so
// that only its private half (the identity) opens it.
namespace sigilo::protect {

inline constexpr std::string_view kX25519Type = "X25519";

class X25519Recipient final : public Recipient {
public:
    // publicKey: 32 bytes. Throws KeyError for a point no key can have.
    explicit X25519Recipient(std::string_view publicKey);
    // "age1...", lowercase, as age reads it. Throws KeyError.
    [[nodiscard]] static X25519Recipient FromText(std::string_view text);
    // "age1...", lowercase.
    [[nodiscard]] std::string Text() const;
    [[nodiscard]] const std::string& PublicKey() const { return publicKey_; }
    bool operator==(const X25519Recipient& other) const { return publicKey_ == other.publicKey_; }

    [[nodiscard]] Stanza Wrap(const SecureBytes& fileKey) const override;

private:
    std::string publicKey_;
};

class X25519Identity final : public Identity {
public:
    // secret: 32 bytes.
    explicit X25519Identity(SecureBytes secret);
    // A copy is a second guarded copy of the secret, wiped with it.
    X25519Identity(const X25519Identity& other);
    X25519Identity& operator=(const X25519Identity& other);
    X25519Identity(X25519Identity&&) noexcept = default;
    X25519Identity& operator=(X25519Identity&&) noexcept = default;
    ~X25519Identity() override = default;
    // A new one from the system's random source.
    [[nodiscard]] static X25519Identity Generate();
    // "AGE-SECRET-KEY-1...", uppercase, as age reads it. Throws KeyError, whose
    // text never holds the key.
    [[nodiscard]] static X25519Identity FromText(std::string_view text);
    // "AGE-SECRET-KEY-1...", uppercase, in guarded memory.
    [[nodiscard]] SecureBytes Text() const;
    [[nodiscard]] const X25519Recipient& Recipient() const { return recipient_; }

    [[nodiscard]] std::string_view Type() const override { return kX25519Type; }
    [[nodiscard]] std::optional<SecureBytes> Unwrap(const StanzaView& stanza) const override;

private:
    SecureBytes secret_;
    X25519Recipient recipient_;
};

} // namespace sigilo::protect
