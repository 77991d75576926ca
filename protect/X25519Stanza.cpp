/*
 * Wraps a file key for an X25519 public key and unwraps it with the matching secret. Wrap makes a
 * fresh ephemeral secret, agrees a shared secret with the recipient's key, derives a wrap key by
 * HKDF with the share and recipient key as salt, and seals the file key under it; the stanza's
 * single argument is the share in Base64. Unwrap repeats the derivation from the stored secret,
 * working in stack scratch that is wiped on return. An identity keeps its secret together with the
 * recipient derived from it, and both text forms go through Bech32 with a fixed prefix.
 */
#include "protect/X25519Stanza.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "protect/Bech32.h"

#include <cstring>
#include <utility>

namespace sigilo::protect {
namespace {

constexpr std::string_view kLabel = "age-encryption.org/v1/X25519";
constexpr std::string_view kRecipientPrefix = "age";
constexpr std::string_view kIdentityPrefix = "AGE-SECRET-KEY-";

// The salt is the share followed by the recipient's public key, in the same order Unwrap lays them
// into its salt buffer; any other order gives a different wrap key and Open then fails.
SecureBytes WrapKey(const SecureBytes& shared, std::string_view share, std::string_view recipient)
{
    return Hkdf(shared.View(), std::string(share) + std::string(recipient), kLabel);
}

// Views a fixed array as its N bytes without copying, so the scratch buffers in Unwrap can be
// passed where a string_view is taken.
template <std::size_t N>
std::string_view Bytes(const unsigned char (&bytes)[N])
{
    return {reinterpret_cast<const char*>(bytes), N};
}

// The key's bytes, from its text in the one case age reads it in.
SecureBytes KeyOfText(std::string_view text, std::string_view prefix)
{
    SecureBytes key = Bech32Decode(text, prefix);
    // Decoding alone is not enough: the text must also begin with prefix exactly as given, byte
    // for byte, or it is refused as KeyProblem::Case.
    if (text.substr(0, prefix.size()) != prefix)
        throw KeyError(KeyProblem::Case);
    return key;
}

SecureBytes OfKeySize(SecureBytes secret)
{
    // Runs before X25519Base in the identity constructor, so a secret of the wrong size throws
    // here and is never used.
    if (secret.Size() != kX25519Size)
        throw KeyError(KeyProblem::Length);
    return secret;
}

SecureBytes RandomSecret()
{
    SecureBytes secret(kX25519Size);
    RandomBytes(secret.Data(), secret.Size());
    return secret;
}

} // namespace

X25519Recipient::X25519Recipient(std::string_view publicKey) : publicKey_(publicKey)
{
    // Length is checked first, so the point test below only ever sees a key of full size.
    if (publicKey_.size() != kX25519Size)
        throw KeyError(KeyProblem::Length);
    // A point of low order gives every sender the same shared secret.
    if (!X25519(SecureBytes::Copy(std::string(kX25519Size, '\x01')), publicKey_))
        throw KeyError(KeyProblem::NotAKey);
}

// Decodes under the "age" prefix; the constructor then checks length and refuses points that give
// no shared secret.
X25519Recipient X25519Recipient::FromText(std::string_view text)
{
    const SecureBytes key = KeyOfText(text, kRecipientPrefix);
    return X25519Recipient(key.View());
}

std::string X25519Recipient::Text() const
{
    return std::string(Bech32Encode(kRecipientPrefix, publicKey_, false).View());
}

Stanza X25519Recipient::Wrap(const SecureBytes& fileKey) const
{
    // A new ephemeral secret on each call, so wrapping the same file key twice gives different
    // shares and bodies.
    const SecureBytes ephemeral = RandomSecret();
    const std::string share = X25519Base(ephemeral);
    const auto shared = X25519(ephemeral, publicKey_);
    if (!shared)
        throw KeyError(KeyProblem::NotAKey); // refused when made; here for safety
    const SecureBytes wrap = WrapKey(*shared, share, publicKey_);
    std::string body = SealFileKey(wrap, fileKey);
    // The first line of the stanza is the type followed by the share; the sealed file key is its
    // body.
    return {std::string(kX25519Type) + " " + Base64(share, false), std::move(body)};
}

// recipient_ is built from secret_, which works only because secret_ is declared first in the
// class and so is initialised first; swapping the two members would read an unset secret.
X25519Identity::X25519Identity(SecureBytes secret)
    : secret_(OfKeySize(std::move(secret))), recipient_(X25519Base(secret_))
{
}

// Makes its own guarded copy of the secret rather than sharing storage, so each object wipes its
// own bytes.
X25519Identity::X25519Identity(const X25519Identity& other)
    : secret_(SecureBytes::Copy(other.secret_.View())), recipient_(other.recipient_)
{
}

X25519Identity& X25519Identity::operator=(const X25519Identity& other)
{
    if (this != &other) {
        secret_ = SecureBytes::Copy(other.secret_.View());
        recipient_ = other.recipient_;
    }
    return *this;
}

X25519Identity X25519Identity::Generate() { return X25519Identity(RandomSecret()); }

X25519Identity X25519Identity::FromText(std::string_view text)
{
    return X25519Identity(KeyOfText(text, kIdentityPrefix));
}

// Returned in guarded memory because the text spells out the secret; the true argument gives the
// uppercase form.
SecureBytes X25519Identity::Text() const { return Bech32Encode(kIdentityPrefix, secret_.View(), true); }

// Malformed stanzas throw as damaged; a well-formed stanza whose body does not open under this key
// gives nullopt, so the caller can try the next identity.
std::optional<SecureBytes> X25519Identity::Unwrap(const StanzaView& stanza) const
{
    if (stanza.ArgCount() != 1)
        Fail(Problem::Damaged);
    const auto share = Unbase64(stanza.Arg(1), false);
    // Any body other than exactly kWrappedKeySize bytes, or a share that fails to decode or has
    // the wrong size, is damage rather than a miss.
    if (!share || share->size() != kX25519Size || stanza.body.size() != kWrappedKeySize)
        Fail(Problem::Damaged);
    // Every stanza of a header may be tried against every identity: nothing
    // is allocated here, and what is secret is wiped after each try.
    struct Scratch {
        unsigned char shared[kX25519Size];
        unsigned char wrap[kKeySize];
        unsigned char fileKey[kFileKeySize];
        Scratch() = default;
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        ~Scratch() { SecureErase(this, sizeof *this); }
    } s;
    if (!X25519Into(secret_, *share, s.shared))
        Fail(Problem::Damaged); // a share of low order
    // Rebuilds the salt Wrap used: share first, then this identity's own public key.
    char salt[2 * kX25519Size];
    std::memcpy(salt, share->data(), kX25519Size);
    std::memcpy(salt + kX25519Size, recipient_.PublicKey().data(), kX25519Size);
    HkdfInto(Bytes(s.shared), std::string_view(salt, sizeof salt), kLabel, s.wrap);
    const unsigned char zero[kAeadNonceSize] = {};
    if (!Open(s.wrap, zero, stanza.body, s.fileKey))
        return std::nullopt;
    // Copied out before the scratch destructor runs and wipes s.fileKey.
    return SecureBytes::Copy(Bytes(s.fileKey));
}

} // namespace sigilo::protect
