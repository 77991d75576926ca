#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// An SSH public key of a kind Sigilo reads (Ed25519 or RSA): its wire form,
// its TAG, and its line as authorized_keys and the .pub files have it.
namespace sigilo::protect {

inline constexpr std::string_view kSshEd25519Type = "ssh-ed25519";
inline constexpr std::string_view kSshRsaType = "ssh-rsa";
inline constexpr std::size_t kSshEd25519KeySize = 32;
// RSA keys shorter are refused; longer ones are no SSH key.
inline constexpr std::size_t kRsaMinBits = 2048;
inline constexpr std::size_t kRsaMaxBits = 16384;

class SshPublicKey {
public:
    // The wire form. Throws KeyError: SshKey (with the type) for the kinds
    // Sigilo does not read, SshDamaged, RsaTooShort.
    [[nodiscard]] static SshPublicKey FromWire(std::string_view wire);
    // key: 32 bytes.
    [[nodiscard]] static SshPublicKey Ed25519(std::string_view key);
    // Big-endian magnitudes without leading zeros. Throws KeyError as FromWire.
    [[nodiscard]] static SshPublicKey Rsa(std::string_view exponent, std::string_view modulus);

    [[nodiscard]] bool IsEd25519() const { return ed25519_; }
    // kSshEd25519Type or kSshRsaType.
    [[nodiscard]] std::string_view Type() const { return ed25519_ ? kSshEd25519Type : kSshRsaType; }
    [[nodiscard]] const std::string& Wire() const { return wire_; }
    // Base64 without padding of the first 4 bytes of SHA-256 of the wire
    // form: what the stanzas name the key by.
    [[nodiscard]] std::string Tag() const;
    // "ssh-ed25519 AAAA..." without a comment.
    [[nodiscard]] std::string Line() const;

    // Ed25519: the 32-byte key.
    [[nodiscard]] std::string_view Ed25519Key() const { return a_; }
    // RSA: e and n, big-endian magnitudes.
    [[nodiscard]] std::string_view RsaExponent() const { return a_; }
    [[nodiscard]] std::string_view RsaModulus() const { return b_; }

    bool operator==(const SshPublicKey& other) const { return wire_ == other.wire_; }

private:
    SshPublicKey() = default;
    std::string wire_;
    bool ed25519_ = false;
    std::string a_, b_;
};

// True when the word (a key line's first) names a kind of SSH key, read by
// Sigilo or not: ssh-..., ecdsa-sha2-..., sk-..., certificates.
[[nodiscard]] bool IsSshKeyType(std::string_view word);

struct SshPublicLine {
    SshPublicKey key;
    std::string comment; // empty when there is none
};

// One line of an authorized_keys file or a .pub file:
// "[options] type base64 [comment]", space or tabs between. Options (a
// first word that is no key type, double-quoted parts with their spaces
// included) are read as authorized_keys has them and not kept: they say
// what a login may do, nothing about the key. The type must be the wire
// form's, and the base64 canonical. Throws KeyError as FromWire does.
[[nodiscard]] SshPublicLine ParseSshPublicLine(std::string_view line);

} // namespace sigilo::protect
