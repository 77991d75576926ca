#pragma once

#include "protect/SecureBytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A header's stanza, and the two sides of a stanza kind: a recipient wraps
// the file key into a stanza, an identity unwraps it. Each kind lives in a
// file of its own (ScryptStanza, X25519Stanza).
namespace sigilo::protect {

inline constexpr std::size_t kFileKeySize = 16;
// A wrapped file key: the key and the AEAD's tag.
inline constexpr std::size_t kWrappedKeySize = 32;

// A stanza as read, inside its header.
struct StanzaView {
    std::string_view line; // its arguments, the type first, one space apart
    std::string_view body; // decoded

    [[nodiscard]] std::string_view Type() const { return Arg(0); }
    // The arguments after the type.
    [[nodiscard]] std::size_t ArgCount() const;
    // Argument i (0 is the type), empty past the last.
    [[nodiscard]] std::string_view Arg(std::size_t i) const;
};

// A stanza to write.
struct Stanza {
    std::string line;
    std::string body;

    [[nodiscard]] StanzaView View() const { return {line, body}; }
};

// The file key sealed under a kind's wrap key (ChaCha20-Poly1305, a zero
// nonce, as every stanza kind of the format does), and opened again:
// nothing when the wrap key is not the one.
[[nodiscard]] std::string SealFileKey(const SecureBytes& wrapKey, const SecureBytes& fileKey);
[[nodiscard]] std::optional<SecureBytes> OpenFileKey(const SecureBytes& wrapKey, std::string_view body);

class Recipient {
public:
    virtual ~Recipient() = default;
    // fileKey: kFileKeySize bytes.
    [[nodiscard]] virtual Stanza Wrap(const SecureBytes& fileKey) const = 0;
};

class Identity {
public:
    virtual ~Identity() = default;
    // The type of stanza this identity reads.
    [[nodiscard]] virtual std::string_view Type() const = 0;
    // The file key, when the stanza (of this Type) opens for this identity;
    // nothing when it is for someone else. Throws AgeError when the stanza is
    // not well formed.
    [[nodiscard]] virtual std::optional<SecureBytes> Unwrap(const StanzaView& stanza) const = 0;
};

} // namespace sigilo::protect
