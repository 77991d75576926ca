#include "protect/SshPublicKey.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "protect/SecureBytes.h"
#include "protect/SshWire.h"

#include <sodium.h>

#include <algorithm>

namespace sigilo::protect {
namespace {

constexpr std::size_t kTagBytes = 4;
constexpr std::size_t kLongestKind = 48;
// Larger than any exponent in use (65537); what age's SSH parser also takes.
constexpr std::size_t kRsaExponentMostBits = 24;

[[noreturn]] void Damaged() { throw KeyError(KeyProblem::SshDamaged); }

[[noreturn]] void NotRead(std::string_view type)
{
    throw KeyError(KeyProblem::SshKey, std::string(type.substr(0, kLongestKind)));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view Word(std::string_view s) { return s.substr(0, std::min(s.find(' '), s.find('\t'))); }

// Past authorized_keys' options: up to the first blank outside double
// quotes (\" is a quote within them).
std::string_view PastOptions(std::string_view s)
{
    bool quoted = false;
    std::size_t i = 0;
    for (; i < s.size() && (quoted || !IsBlank(s[i])); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"')
            ++i;
        else if (s[i] == '"')
            quoted = !quoted;
    }
    if (quoted)
        throw KeyError(KeyProblem::NotAKey); // the quote never ends
    return s.substr(i);
}

} // namespace

bool IsSshKeyType(std::string_view word)
{
    return word.rfind("ssh-", 0) == 0 || word.rfind("ecdsa-sha2-", 0) == 0 || word.rfind("sk-", 0) == 0 ||
           word.find("-cert-v0") != std::string_view::npos;
}

SshPublicKey SshPublicKey::Ed25519(std::string_view key)
{
    if (key.size() != kSshEd25519KeySize)
        Damaged();
    SshPublicKey k;
    k.ed25519_ = true;
    k.a_ = key;
    AppendSshString(k.wire_, kSshEd25519Type);
    AppendSshString(k.wire_, key);
    return k;
}

SshPublicKey SshPublicKey::Rsa(std::string_view exponent, std::string_view modulus)
{
    if (exponent.empty() || modulus.empty() || exponent.front() == '\0' || modulus.front() == '\0')
        Damaged();
    const bool evenExponent = (static_cast<unsigned char>(exponent.back()) & 1) == 0;
    if (BitLength(exponent) > kRsaExponentMostBits || evenExponent ||
        (exponent.size() == 1 && static_cast<unsigned char>(exponent[0]) < 3))
        Damaged();
    if ((static_cast<unsigned char>(modulus.back()) & 1) == 0 || BitLength(modulus) > kRsaMaxBits)
        Damaged();
    if (BitLength(modulus) < kRsaMinBits)
        throw KeyError(KeyProblem::RsaTooShort);
    SshPublicKey k;
    k.a_ = exponent;
    k.b_ = modulus;
    AppendSshString(k.wire_, kSshRsaType);
    AppendSshMpint(k.wire_, exponent);
    AppendSshMpint(k.wire_, modulus);
    return k;
}

SshPublicKey SshPublicKey::FromWire(std::string_view wire)
{
    SshWireReader in(wire);
    const std::string_view type = in.String();
    if (type == kSshEd25519Type) {
        const std::string_view key = in.String();
        if (!in.AtEnd())
            Damaged();
        return Ed25519(key);
    }
    if (type == kSshRsaType) {
        const std::string_view e = in.PositiveMpint();
        const std::string_view n = in.PositiveMpint();
        if (!in.AtEnd())
            Damaged();
        return Rsa(e, n);
    }
    if (IsSshKeyType(type))
        NotRead(type);
    Damaged();
}

std::string SshPublicKey::Tag() const
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(wire_.data()), wire_.size());
    return Base64({reinterpret_cast<const char*>(digest), kTagBytes}, false);
}

std::string SshPublicKey::Line() const { return std::string(Type()) + " " + Base64(wire_, true); }

SshPublicLine ParseSshPublicLine(std::string_view line)
{
    std::string_view rest = SkipBlanks(line);
    if (!IsSshKeyType(Word(rest)))
        rest = SkipBlanks(PastOptions(rest));
    const std::string_view type = Word(rest);
    if (!IsSshKeyType(type))
        throw KeyError(KeyProblem::NotAKey);
    if (type != kSshEd25519Type && type != kSshRsaType)
        NotRead(type);
    rest = SkipBlanks(rest.substr(type.size()));
    const std::string_view encoded = Word(rest);
    const auto wire = Unbase64(encoded, true);
    if (!wire)
        Damaged();
    SshPublicLine parsed{SshPublicKey::FromWire(*wire), {}};
    if (parsed.key.Type() != type)
        Damaged();
    std::string_view comment = SkipBlanks(rest.substr(encoded.size()));
    while (!comment.empty() && (IsBlank(comment.back()) || comment.back() == '\r'))
        comment.remove_suffix(1);
    parsed.comment = comment;
    return parsed;
}

} // namespace sigilo::protect
