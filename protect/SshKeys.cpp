#include "protect/SshKeys.h"

#include "protect/AgeError.h"
#include "protect/SshPem.h"
#include "protect/SshPrivateKey.h"

#include <utility>

namespace sigilo::protect {
namespace {

std::variant<SshEd25519Recipient, SshRsaRecipient> KindOf(SshPublicKey key)
{
    if (key.IsEd25519())
        return SshEd25519Recipient(std::move(key));
    return SshRsaRecipient(std::move(key));
}

} // namespace

SshRecipient::SshRecipient(SshPublicKey key, std::string comment)
    : kind_(KindOf(std::move(key))), comment_(std::move(comment))
{
}

SshRecipient SshRecipient::FromLine(std::string_view line)
{
    SshPublicLine parsed = ParseSshPublicLine(line);
    return {std::move(parsed.key), std::move(parsed.comment)};
}

const Recipient& SshRecipient::Get() const
{
    return std::visit([](const auto& r) -> const Recipient& { return r; }, kind_);
}

const SshPublicKey& SshRecipient::Key() const
{
    return std::visit([](const auto& r) -> const SshPublicKey& { return r.Key(); }, kind_);
}

std::string SshRecipient::Text() const { return Key().Line() + (comment_.empty() ? "" : " " + comment_); }

bool LooksLikeSshPrivateKey(std::string_view file) { return IsOpenSshKey(file) || IsPemKey(file); }

SshKeyInfo InspectSshPrivateKey(std::string_view file)
{
    if (IsOpenSshKey(file))
        return InspectOpenSshKey(file);
    if (IsPemKey(file))
        return InspectPemKey(file);
    throw KeyError(KeyProblem::NotAKey);
}

SshIdentity SshIdentity::Read(std::string_view file, std::string_view passphrase)
{
    if (IsOpenSshKey(file))
        return ReadOpenSshKey(file, passphrase);
    if (IsPemKey(file))
        return ReadPemKey(file, passphrase);
    throw KeyError(KeyProblem::NotAKey);
}

SshIdentity::SshIdentity(SshEd25519Identity identity, std::string comment)
    : kind_(std::move(identity)), recipient_(std::get<0>(kind_).Recipient().Key(), std::move(comment))
{
}

SshIdentity::SshIdentity(SshRsaIdentity identity, std::string comment)
    : kind_(std::move(identity)), recipient_(std::get<1>(kind_).Recipient().Key(), std::move(comment))
{
}

const Identity& SshIdentity::Get() const
{
    return std::visit([](const auto& id) -> const Identity& { return id; }, kind_);
}

} // namespace sigilo::protect
