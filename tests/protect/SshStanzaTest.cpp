// The ssh-ed25519 and ssh-rsa stanzas: both ways, with the keys and the age
// files of data/ssh, and against hostile stanzas.
#include "protect/SshEd25519Stanza.h"
#include "protect/SshKeys.h"
#include "protect/SshRsaStanza.h"
#include "protect/X25519Stanza.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"

#include "tests/protect/AgeVectors.h"
#include "tests/protect/SshTestUtil.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::AgeFileFor;
using sigilo::protect::test::kSshPassphrase;
using sigilo::protect::test::kSshPlain;
using sigilo::protect::test::OpenAgeFile;
using sigilo::protect::test::ProblemUnwrapping;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::SshData;
using sigilo::protect::test::TestFileKey;
using sigilo::protect::test::Unhex;

namespace {

// Reads the named key from data/ssh. Encrypted keys are opened with the shared test passphrase,
// the others with an empty one.
SshIdentity Key(const char* name, bool encrypted = false)
{
    return SshIdentity::Read(SshData(name), encrypted ? kSshPassphrase : "");
}

// Unwrap's answer: the file key, nothing, or the problem it threw.
struct Answer {
    std::optional<std::string> fileKey;
    std::optional<Problem> problem;
};

// Runs one Unwrap and folds its three outcomes into an Answer: a key copied out as text, both
// fields empty when the stanza is passed over, or the Problem of an AgeError. Any other exception
// still propagates and fails the test.
Answer Unwrapped(const Identity& id, const Stanza& s)
{
    try {
        const auto key = id.Unwrap(s.View());
        return {key ? std::optional<std::string>(key->View()) : std::nullopt, std::nullopt};
    } catch (const AgeError& e) {
        return {std::nullopt, e.Which()};
    }
}

// One hostile case. The name labels failures, and problem is compared with the Answer's, so
// Damaged means that Unwrap must throw.
struct Hostile {
    const char* name;
    Stanza stanza;
    std::optional<Problem> problem; // nothing: passed over, no key
};

// Each case gives no key, and fails as it says; the good stanza opens.
template <std::size_t N>
void ExpectRefused(const Identity& id, const Hostile (&cases)[N], const Stanza& good)
{
    // Every case must give no key, whatever its problem, so a stanza passed over can never count
    // as one that opened.
    for (const auto& c : cases) {
        const Answer a = Unwrapped(id, c.stanza);
        EXPECT_EQ(a.problem, c.problem) << c.name;
        EXPECT_FALSE(a.fileKey.has_value()) << c.name;
    }
    // Opening the good stanza last shows that the identity itself works, so the refusals above
    // come from the stanzas and not from a broken key.
    EXPECT_EQ(Unwrapped(id, good).fileKey, std::string(TestFileKey().View()));
}

} // namespace

TEST(SshStanza, Ed25519WrapsForItsKeyOnly)
{
    const SshIdentity mine = Key("ed25519");
    const SshIdentity other = Key("ed25519_a16", true);
    const Stanza s = mine.Recipient().Get().Wrap(TestFileKey());
    EXPECT_EQ(s.View().Type(), "ssh-ed25519");
    ASSERT_EQ(s.View().ArgCount(), 2u);
    EXPECT_EQ(s.View().Arg(1), mine.Recipient().Key().Tag());
    // The share is 32 bytes in unpadded base64. 32 × 8 = 256 bits need ceil(256 / 6) = 43
    // characters.
    EXPECT_EQ(s.View().Arg(2).size(), 43u);
    // As in age's ssh-ed25519 stanza, the body holds the 16-byte file key and a 16-byte
    // authentication tag.
    EXPECT_EQ(s.body.size(), 32u);
    EXPECT_NE(mine.Recipient().Get().Wrap(TestFileKey()).line, s.line); // a new share each time

    const auto key = mine.Get().Unwrap(s.View());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->View(), TestFileKey().View());
    // Its TAG is not in the stanza, so the other key gives nothing without throwing.
    EXPECT_FALSE(other.Get().Unwrap(s.View()).has_value());
    // Under another key's TAG it is passed over; under ours it does not open.
    const Stanza forOther{"ssh-ed25519 " + other.Recipient().Key().Tag() + " " + std::string(s.View().Arg(2)), s.body};
    EXPECT_FALSE(other.Get().Unwrap(forOther.View()).has_value());
    // Our key sees a TAG that is not its own and never reaches the share that would open.
    EXPECT_FALSE(mine.Get().Unwrap(forOther.View()).has_value());
}

TEST(SshStanza, RsaWrapsForItsKeyOnly)
{
    const SshIdentity mine = Key("rsa2048");
    const SshIdentity other = Key("rsa2048_a4", true); // another key of the same size
    const Stanza s = mine.Recipient().Get().Wrap(TestFileKey());
    // An ssh-rsa line holds only the type and the TAG. All the ciphertext is in the body.
    EXPECT_EQ(s.line, "ssh-rsa " + mine.Recipient().Key().Tag());
    // The OAEP ciphertext is as long as the modulus: 2048 / 8 = 256 bytes.
    EXPECT_EQ(s.body.size(), 256u);
    EXPECT_NE(mine.Recipient().Get().Wrap(TestFileKey()).body, s.body); // OAEP's seed

    const auto key = mine.Get().Unwrap(s.View());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->View(), TestFileKey().View());
    EXPECT_FALSE(other.Get().Unwrap(s.View()).has_value());
    // Under the other key's TAG, OAEP does not open: a wrong key, not damage.
    const Stanza forOther{"ssh-rsa " + other.Recipient().Key().Tag(), s.body};
    // No problem is reported. OAEP failing under a matching TAG is taken as a wrong key, not as
    // Damaged.
    EXPECT_EQ(ProblemUnwrapping(other.Get(), forOther), std::nullopt);
    EXPECT_FALSE(other.Get().Unwrap(forOther.View()).has_value());

    const SshIdentity big = Key("rsa4096");
    const Stanza s4096 = big.Recipient().Get().Wrap(TestFileKey());
    // A 4096-bit modulus gives 4096 / 8 = 512 bytes.
    EXPECT_EQ(s4096.body.size(), 512u);
    EXPECT_EQ(big.Get().Unwrap(s4096.View())->View(), TestFileKey().View());
}

TEST(SshStanza, HostileEd25519Stanzas)
{
    const SshIdentity id = Key("ed25519");
    const Stanza good = id.Recipient().Get().Wrap(TestFileKey());
    // The tag and the share come from a good stanza, so each hostile case below changes one thing
    // at a time.
    const std::string tag(good.View().Arg(1));
    const std::string share(good.View().Arg(2));
    const std::string otherTag = Key("ed25519_a1", true).Recipient().Key().Tag();
    // The last character's lowest bit is beyond the 32 bytes.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string notCanonical = share;
    // 43 characters carry 43 × 6 = 258 bits for 256, so the last one has two spare bits. Flipping
    // its lowest bit leaves the 32 bytes alone, and only a strict decoder notices.
    notCanonical.back() = alphabet[alphabet.find(notCanonical.back()) ^ 1];
    const std::string order8 =
        Base64(Unhex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), false);
    // Flipping one bit keeps the body's length, so only authentication can catch the change.
    std::string tampered = good.body;
    tampered[3] ^= 1;
    // The Damaged cases are malformed under our own TAG. The nullopt cases show two things: a
    // foreign or unreadable TAG is passed over before the share or body is checked, and a body
    // that fails to open counts as not ours.
    const Hostile cases[] = {
        {"no arguments", {"ssh-ed25519", good.body}, Problem::Damaged},
        {"only the TAG", {"ssh-ed25519 " + tag, good.body}, Problem::Damaged},
        {"an argument more", {good.line + " x", good.body}, Problem::Damaged},
        {"a share not canonical", {"ssh-ed25519 " + tag + " " + notCanonical, good.body}, Problem::Damaged},
        {"a share with padding", {"ssh-ed25519 " + tag + " " + share + "=", good.body}, Problem::Damaged},
        {"a share too short", {"ssh-ed25519 " + tag + " " + Base64(RandomBytes(31), false), good.body},
         Problem::Damaged},
        {"a share too long", {"ssh-ed25519 " + tag + " " + Base64(RandomBytes(33), false), good.body},
         Problem::Damaged},
        {"the zero point", {"ssh-ed25519 " + tag + " " + Base64(std::string(32, '\0'), false), good.body},
         Problem::Damaged},
        {"a point of order 8", {"ssh-ed25519 " + tag + " " + order8, good.body}, Problem::Damaged},
        {"a body too short", {good.line, good.body.substr(1)}, Problem::Damaged},
        {"a body too long", {good.line, good.body + "x"}, Problem::Damaged},
        {"another key's TAG", {"ssh-ed25519 " + otherTag + " " + share, good.body}, std::nullopt},
        {"another key's, a body too long", {"ssh-ed25519 " + otherTag + " " + share, good.body + "x"}, std::nullopt},
        {"a TAG not base64", {"ssh-ed25519 ****** " + share, good.body}, std::nullopt},
        {"a body changed", {good.line, tampered}, std::nullopt},
    };
    ExpectRefused(id.Get(), cases, good);
}

TEST(SshStanza, HostileRsaStanzas)
{
    const SshIdentity id = Key("rsa2048");
    const SshPublicKey& key = id.Recipient().Key();
    const Stanza good = id.Recipient().Get().Wrap(TestFileKey());
    // A public key from the same exponent and modulus lets the test encrypt chosen payloads under
    // the right key. OAEP then opens, and only the content is wrong.
    const RsaPublicKey rsa(key.RsaExponent(), key.RsaModulus());
    const std::string label = "age-encryption.org/v1/ssh-rsa";
    // The 17- and 15-byte payloads open but miss age's 16-byte file key, so they are Damaged.
    // Random bytes, all ones above the modulus and another label all fail OAEP and count as a
    // wrong key. A foreign TAG is passed over even with a body far too short.
    const Hostile cases[] = {
        {"no TAG", {"ssh-rsa", good.body}, Problem::Damaged},
        {"an argument more", {good.line + " x", good.body}, Problem::Damaged},
        {"a body too short", {good.line, good.body.substr(1)}, Problem::Damaged},
        {"a body too long", {good.line, good.body + "x"}, Problem::Damaged},
        {"an empty body", {good.line, ""}, Problem::Damaged},
        {"17 bytes under OAEP", {good.line, rsa.OaepEncrypt(SecureBytes::Copy(std::string(17, 'k')), label)},
         Problem::Damaged},
        {"15 bytes under OAEP", {good.line, rsa.OaepEncrypt(SecureBytes::Copy(std::string(15, 'k')), label)},
         Problem::Damaged},
        {"OAEP garbage", {good.line, RandomBytes(256)}, std::nullopt},
        {"all ones, above the modulus", {good.line, std::string(256, '\xff')}, std::nullopt},
        {"another label", {good.line, rsa.OaepEncrypt(TestFileKey(), "age-encryption.org/v1/X25519")}, std::nullopt},
        {"another key's TAG", {"ssh-rsa " + Key("rsa4096").Recipient().Key().Tag(), good.body}, std::nullopt},
        {"another key's, a body too short", {"ssh-rsa AAAAAA", "x"}, std::nullopt},
    };
    ExpectRefused(id.Get(), cases, good);
}

TEST(SshStanza, FilesAgeMadeOpenWithEveryFormOfTheKey)
{
    // The RSA key comes as the same key in OpenSSH, PEM and PKCS#8 forms, plain and
    // passphrase-protected, and each form must open for_rsa2048.age.
    const struct {
        const char* file;
        const char* key;
        bool encrypted;
    } cases[] = {
        {"for_ed25519.age", "ed25519", false},
        {"for_rsa2048.age", "rsa2048", false},
        {"for_rsa2048.age", "rsa2048_a4", true}, // another key: no match
        {"for_rsa2048.age", "rsa2048_pem", false},
        {"for_rsa2048.age", "rsa2048_pem_enc", true},
        {"for_rsa2048.age", "rsa2048_pkcs8", false},
        {"for_rsa2048.age", "rsa2048_pkcs8_enc", true},
        {"for_mixed.age", "ed25519_a16", true},
        {"for_mixed.age", "rsa4096", false},
        {"for_mixed.age", "ed25519", false}, // not among its recipients
    };
    for (const auto& c : cases) {
        const auto plain = OpenAgeFile(SshData(c.file), Key(c.key, c.encrypted).Get());
        // Only two cases expect nothing: rsa2048_a4, a different key, and ed25519 on
        // for_mixed.age, which is not among that file's recipients. Every other case must give
        // kSshPlain.
        const bool forIt = std::string(c.key) != "rsa2048_a4" && !(std::string(c.file) == "for_mixed.age" &&
                                                                     std::string(c.key) == "ed25519");
        EXPECT_EQ(plain, forIt ? std::optional<std::string>(kSshPlain) : std::nullopt) << c.file << " " << c.key;
    }
    // The test kit's identity opens its X25519 stanza in the mixed file too.
    const X25519Identity x =
        X25519Identity::FromText("AGE-SECRET-KEY-1EGTZVFFV20835NWYV6270LXYVK2VKNX2MMDKWYKLMGR48UAWX40Q2P2LM0");
    EXPECT_EQ(OpenAgeFile(SshData("for_mixed.age"), x), std::optional<std::string>(kSshPlain));
}

TEST(SshStanza, OurFilesForMixedRecipientsOpenWithEachAlone)
{
    const SshIdentity ed = Key("ed25519");
    const SshIdentity rsa = Key("rsa4096");
    const X25519Identity x = X25519Identity::Generate();
    // 100000 bytes exceeds age's 64 KiB payload chunk, so the stream spans more than one chunk.
    const std::string plain = RandomBytes(100000);
    // Each file is written both plain and armored, and OpenAgeFile removes the armor itself.
    for (const bool armor : {false, true}) {
        const std::string file =
            AgeFileFor({&ed.Recipient().Get(), &x.Recipient(), &rsa.Recipient().Get()}, plain, armor);
        EXPECT_EQ(OpenAgeFile(file, ed.Get()), plain);
        EXPECT_EQ(OpenAgeFile(file, rsa.Get()), plain);
        EXPECT_EQ(OpenAgeFile(file, x), plain);
        // This key finds the rsa4096 stanza of its own type under another TAG and passes it over,
        // so no stanza opens.
        EXPECT_EQ(OpenAgeFile(file, Key("rsa2048").Get()), std::nullopt);
    }
}
