#include "protect/SshRsaStanza.h"

#include "protect/AgeError.h"

#include <utility>

namespace sigilo::protect {
namespace {

constexpr std::string_view kLabel = "age-encryption.org/v1/ssh-rsa";

const SshPublicKey& OfRsa(const SshPublicKey& key)
{
    if (key.IsEd25519())
        throw KeyError(KeyProblem::SshDamaged);
    return key;
}

} // namespace

SshRsaRecipient::SshRsaRecipient(SshPublicKey key)
    : key_(std::move(key)), rsa_(OfRsa(key_).RsaExponent(), key_.RsaModulus())
{
}

Stanza SshRsaRecipient::Wrap(const SecureBytes& fileKey) const
{
    return {std::string(kSshRsaType) + " " + key_.Tag(), rsa_.OaepEncrypt(fileKey, kLabel)};
}

SshRsaIdentity::SshRsaIdentity(RsaPrivateKey key)
    : key_(std::move(key)), recipient_(SshPublicKey::Rsa(key_.Exponent(), key_.Modulus()))
{
}

std::optional<SecureBytes> SshRsaIdentity::Unwrap(const StanzaView& stanza) const
{
    if (stanza.ArgCount() != 1)
        Fail(Problem::Damaged);
    if (stanza.Arg(1) != recipient_.Key().Tag())
        return std::nullopt; // for another key
    if (stanza.body.size() != key_.ModulusBytes())
        Fail(Problem::Damaged);
    auto fileKey = key_.OaepDecrypt(stanza.body, kLabel);
    if (fileKey && fileKey->Size() != kFileKeySize)
        Fail(Problem::Damaged); // ours, but not a file key
    return fileKey;
}

} // namespace sigilo::protect
