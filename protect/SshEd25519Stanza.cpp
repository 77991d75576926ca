/*
 * Wraps a file key to an SSH Ed25519 key through X25519 on the key's Montgomery form. The
 * recipient turns the key into an X25519 point once, at construction. Wrap makes a random scalar
 * and its public share, then tweaks the shared secret with the key's wire form. It derives the
 * wrap key from that secret, the share and the point, and seals the file key. The identity derives
 * its scalar and its own recipient from the seed, and Unwrap repeats those steps with the stanza's
 * share. Both sides must feed the same inputs in the same order.
 */
#include "protect/SshEd25519Stanza.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"

#include <sodium.h>

#include <utility>

namespace sigilo::protect {
namespace {

constexpr std::string_view kLabel = "age-encryption.org/v1/ssh-ed25519";

std::string Montgomery(const SshPublicKey& key)
{
    if (!key.IsEd25519())
        throw KeyError(KeyProblem::SshDamaged);
    std::string point(kX25519Size, '\0');
    // The conversion fails for bytes that are not a point on the curve, and this is reported as a
    // damaged key.
    if (crypto_sign_ed25519_pk_to_curve25519(reinterpret_cast<unsigned char*>(point.data()),
                                             reinterpret_cast<const unsigned char*>(key.Ed25519Key().data())) != 0)
        throw KeyError(KeyProblem::SshDamaged);
    return point;
}

// X25519's shared secret, tweaked by the key: what the wrap key is derived
// from. Nothing when the share is of low order.
std::optional<SecureBytes> Tweaked(const SecureBytes& scalar, std::string_view point, const SshPublicKey& key)
{
    const auto shared = X25519(scalar, point);
    if (!shared)
        return std::nullopt;
    // The tweak is HKDF with an empty first input, the key's wire form and the label. It is then
    // used as a scalar on the shared point, and that result is returned.
    const SecureBytes tweak = Hkdf({}, key.Wire(), kLabel);
    return X25519(tweak, shared->View());
}

SecureBytes WrapKey(const SecureBytes& shared, std::string_view share, std::string_view recipient)
{
    // The share comes before the recipient's point. Unwrap passes the stanza's share and its own
    // point, so the bytes match those Wrap used.
    return Hkdf(shared.View(), std::string(share) + std::string(recipient), kLabel);
}

} // namespace

// key_ is declared first, so it is set before montgomery_. Montgomery reads the member here,
// because the parameter has already been moved from.
SshEd25519Recipient::SshEd25519Recipient(SshPublicKey key) : key_(std::move(key)), montgomery_(Montgomery(key_)) {}

Stanza SshEd25519Recipient::Wrap(const SecureBytes& fileKey) const
{
    SecureBytes ephemeral(kX25519Size);
    RandomBytes(ephemeral.Data(), ephemeral.Size());
    const std::string share = X25519Base(ephemeral);
    const auto shared = Tweaked(ephemeral, montgomery_, key_);
    if (!shared)
        throw KeyError(KeyProblem::SshDamaged); // refused when made; here for safety
    std::string body = SealFileKey(WrapKey(*shared, share, montgomery_), fileKey);
    // The arguments are the key's TAG, which Unwrap compares, then the share in unpadded base64.
    return {std::string(kSshEd25519Type) + " " + key_.Tag() + " " + Base64(share, false), std::move(body)};
}

// The seed's X25519 scalar and Ed25519 public key.
SshEd25519Identity::Halves SshEd25519Identity::FromSeed(const SecureBytes& seed)
{
    // The seed must be crypto_sign_SEEDBYTES (32) long. The full secret key is built in guarded
    // memory, which is wiped when this returns.
    if (seed.Size() != crypto_sign_SEEDBYTES)
        throw KeyError(KeyProblem::SshDamaged);
    EnsureSodium();
    SecureBytes full(crypto_sign_SECRETKEYBYTES);
    Halves h{SecureBytes(kX25519Size), std::string(crypto_sign_PUBLICKEYBYTES, '\0')};
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(h.publicKey.data()), full.Data(), seed.Data());
    crypto_sign_ed25519_sk_to_curve25519(h.secret.Data(), full.Data());
    return h;
}

// Building the recipient from the derived public key runs the Montgomery conversion, which may
// throw.
SshEd25519Identity::SshEd25519Identity(Halves halves)
    : secret_(std::move(halves.secret)), recipient_(SshPublicKey::Ed25519(halves.publicKey))
{
}

SshEd25519Identity::SshEd25519Identity(const SecureBytes& seed) : SshEd25519Identity(FromSeed(seed)) {}

// A copy gets its own guarded buffer instead of sharing the secret.
SshEd25519Identity::SshEd25519Identity(const SshEd25519Identity& other)
    : secret_(SecureBytes::Copy(other.secret_.View())), recipient_(other.recipient_)
{
}

SshEd25519Identity& SshEd25519Identity::operator=(const SshEd25519Identity& other)
{
    if (this != &other) {
        secret_ = SecureBytes::Copy(other.secret_.View());
        recipient_ = other.recipient_;
    }
    return *this;
}

std::optional<SecureBytes> SshEd25519Identity::Unwrap(const StanzaView& stanza) const
{
    if (stanza.ArgCount() != 2)
        Fail(Problem::Damaged);
    // The share's form is checked before the TAG, so a malformed stanza is Damaged even when it
    // names another key. The body size is only checked for this key's own TAG.
    const auto share = Unbase64(stanza.Arg(2), false);
    if (!share || share->size() != kX25519Size)
        Fail(Problem::Damaged);
    if (stanza.Arg(1) != recipient_.Key().Tag())
        return std::nullopt; // for another key
    if (stanza.body.size() != kWrappedKeySize)
        Fail(Problem::Damaged);
    const auto shared = Tweaked(secret_, *share, recipient_.Key());
    if (!shared)
        Fail(Problem::Damaged); // a share of low order
    // Passing this key's own point as the recipient gives the same bytes Wrap hashed.
    return OpenFileKey(WrapKey(*shared, *share, recipient_.Point()), stanza.body);
}

} // namespace sigilo::protect
