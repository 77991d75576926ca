/*
 * Wraps a file key under a key that scrypt derives from a passphrase and a random 16-byte salt,
 * and opens it again. Wrap draws a fresh salt, derives the wrap key, seals the file key and writes
 * the salt and work factor as the stanza's two arguments. Unwrap reads them back in that order and
 * checks their form before it runs scrypt with the same inputs.
 */
#include "protect/ScryptStanza.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace sigilo::protect {
namespace {

constexpr std::string_view kLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kSaltSize = 16;

SecureBytes WrapKey(const SecureBytes& passphrase, std::string_view salt, int workFactor)
{
    // scrypt's salt is the label followed by the raw salt bytes, not their base64 text, so Unwrap
    // must pass the decoded salt for the two keys to match.
    return ScryptKey(passphrase.View(), std::string(kLabel) + std::string(salt), workFactor);
}

// The work factor written as age does: decimal, no sign, no leading zero.
std::optional<int> WorkFactor(std::string_view text)
{
    // At most two digits, so the loop cannot overflow and 99 is the largest value read. "0", "08"
    // and "018" are refused. For "18", n goes 1, then 1 * 10 + 8 = 18.
    if (text.empty() || text.size() > 2 || text[0] < '1' || text[0] > '9' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int n = 0;
    for (const char c : text)
        n = n * 10 + (c - '0');
    return n;
}

} // namespace

std::optional<int> ScryptWorkFactor(const StanzaView& stanza)
{
    if (stanza.Type() != kScryptType || stanza.ArgCount() != 2)
        return std::nullopt;
    return WorkFactor(stanza.Arg(2));
}

ScryptRecipient::ScryptRecipient(std::string_view passphrase, int workFactor)
    : passphrase_(SecureBytes::Copy(passphrase)), workFactor_(workFactor)
{
    // An empty passphrase is reported through Fail, while a work factor out of range throws
    // std::invalid_argument.
    if (passphrase.empty())
        Fail(Problem::PassphraseMissing);
    if (workFactor < kMinWorkFactor || workFactor > kMaxWorkFactor)
        throw std::invalid_argument("work factor out of range");
}

Stanza ScryptRecipient::Wrap(const SecureBytes& fileKey) const
{
    std::string salt(kSaltSize, '\0');
    // A fresh salt on each call, so two wraps of one file key give different stanzas.
    RandomBytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size());
    const SecureBytes wrap = WrapKey(passphrase_, salt, workFactor_);
    std::string body = SealFileKey(wrap, fileKey);
    return {std::string(kScryptType) + " " + Base64(salt, false) + " " + std::to_string(workFactor_), std::move(body)};
}

// Nothing is checked here; an empty passphrase is only reported by Unwrap, once a stanza has
// passed its other checks.
ScryptIdentity::ScryptIdentity(std::string_view passphrase, int maxWorkFactor)
    : passphrase_(SecureBytes::Copy(passphrase)), maxWorkFactor_(maxWorkFactor)
{
}

std::optional<SecureBytes> ScryptIdentity::Unwrap(const StanzaView& stanza) const
{
    if (stanza.ArgCount() != 2)
        Fail(Problem::Damaged);
    const auto salt = Unbase64(stanza.Arg(1), false);
    const auto logN = WorkFactor(stanza.Arg(2));
    // Form is checked before the cap, so a malformed stanza is Damaged whatever its work factor.
    // The cap comes before scrypt runs, so a factor above it costs no derivation.
    if (!salt || salt->size() != kSaltSize || !logN || stanza.body.size() != kWrappedKeySize)
        Fail(Problem::Damaged);
    if (*logN > maxWorkFactor_)
        Fail(Problem::WorkFactorTooHigh);
    if (passphrase_.Empty())
        Fail(Problem::PassphraseMissing);
    const SecureBytes wrap = WrapKey(passphrase_, *salt, *logN);
    return OpenFileKey(wrap, stanza.body);
}

} // namespace sigilo::protect
