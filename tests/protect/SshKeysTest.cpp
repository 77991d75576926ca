// SSH keys as people hold them: public lines (.pub, authorized_keys) and
// private key files in every form ssh-keygen writes (data/ssh), refused
// kinds, and damaged files built here one fault at a time.
#include "protect/SshKeys.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "protect/SshPrivateKey.h"
#include "protect/SshWire.h"

#include "tests/protect/AgeVectors.h"
#include "tests/protect/SshTestUtil.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::kSshPassphrase;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::SshData;

namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

SshPublicKey PublicOf(const std::string& pubFile) { return ParseSshPublicLine(FirstLine(SshData(pubFile))).key; }

// What f threw of Error (KeyError or AgeError), if it did.
template <typename Error>
auto ProblemOf(const std::function<void()>& f) -> std::optional<decltype(std::declval<Error>().Which())>
{
    try {
        f();
    } catch (const Error& e) {
        return e.Which();
    }
    return std::nullopt;
}

// --- OpenSSH key files put together here, to damage one part at a time.

constexpr std::string_view kMagic{"openssh-key-v1\0", 15};

std::string Armored(std::string_view blob)
{
    const std::string b64 = Base64(blob, true);
    std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (std::size_t at = 0; at < b64.size(); at += 70)
        text += b64.substr(at, 70) + "\n";
    return text + "-----END OPENSSH PRIVATE KEY-----\n";
}

std::string Unarmored(const std::string& file)
{
    const auto begin = file.find('\n') + 1;
    std::string b64;
    for (const char c : file.substr(begin, file.find("-----END") - begin))
        if (c != '\n')
            b64 += c;
    return *Unbase64(b64, true);
}

// A plain (unencrypted) key file for a public key and a private section.
std::string PlainFile(std::string_view publicWire, std::string_view section, std::uint32_t keys = 1)
{
    std::string blob(kMagic);
    AppendSshString(blob, "none");
    AppendSshString(blob, "none");
    AppendSshString(blob, "");
    AppendSshU32(blob, keys);
    AppendSshString(blob, publicWire);
    AppendSshString(blob, section);
    return Armored(blob);
}

void Pad(std::string& section, std::size_t block = 8)
{
    for (char n = 1; section.size() % block != 0; ++n)
        section.push_back(n);
}

struct Ed25519Parts {
    std::uint32_t check1 = 0x01020304, check2 = 0x01020304;
    std::string seed = RandomBytes(32);
    std::optional<std::string> publicKey; // of the seed, unless given
    std::string comment = "comentario";
    bool badPadding = false;
};

std::string Ed25519File(const Ed25519Parts& parts, const std::optional<std::string>& outerWire = std::nullopt)
{
    unsigned char pk[32];
    unsigned char sk[64];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(parts.seed.data()));
    const std::string publicKey = parts.publicKey.value_or(std::string(reinterpret_cast<char*>(pk), 32));
    std::string section;
    AppendSshU32(section, parts.check1);
    AppendSshU32(section, parts.check2);
    AppendSshString(section, "ssh-ed25519");
    AppendSshString(section, publicKey);
    AppendSshString(section, parts.seed + publicKey);
    AppendSshString(section, parts.comment);
    Pad(section);
    if (parts.badPadding)
        section.back() = 'x';
    return PlainFile(outerWire.value_or(SshPublicKey::Ed25519(publicKey).Wire()), section);
}

// The fields of a plain RSA key's section, as strings, to put back with one changed.
struct RsaSection {
    std::uint32_t check1, check2;
    std::string fields[8]; // type, n, e, d, iqmp, p, q, comment (mpints as written)
};

RsaSection RsaSectionOf(const std::string& file)
{
    const std::string blob = Unarmored(file);
    SshWireReader in(std::string_view(blob).substr(kMagic.size()));
    for (int i = 0; i < 3; ++i)
        (void)in.String();
    (void)in.U32();
    (void)in.String();
    const std::string section(in.String());
    SshWireReader s(section);
    RsaSection r{s.U32(), s.U32(), {}};
    for (auto& f : r.fields)
        f = s.String();
    return r;
}

std::string RsaFile(const RsaSection& r, std::string_view publicWire)
{
    std::string section;
    AppendSshU32(section, r.check1);
    AppendSshU32(section, r.check2);
    for (const auto& f : r.fields)
        AppendSshString(section, f);
    Pad(section);
    return PlainFile(publicWire, section);
}

} // namespace

TEST(SshKeys, PublicLinesInTheirForms)
{
    const std::string ed = FirstLine(SshData("ed25519.pub"));
    const std::string ed64 = ed.substr(12, ed.find(' ', 12) - 12);
    const struct {
        std::string line;
        std::string_view type;
        std::string comment;
    } cases[] = {
        {ed, kSshEd25519Type, "ana@sigilo"},
        {"  " + ed + " \r", kSshEd25519Type, "ana@sigilo"},
        {"ssh-ed25519\t" + ed64 + "\tdos  palabras", kSshEd25519Type, "dos  palabras"},
        {"ssh-ed25519 " + ed64, kSshEd25519Type, ""},
        {"no-pty,command=\"echo \\\"a b\\\" c\" ssh-ed25519 " + ed64 + " con opciones", kSshEd25519Type,
         "con opciones"},
        {"restrict\tssh-ed25519 " + ed64, kSshEd25519Type, ""},
        {FirstLine(SshData("rsa2048.pub")), kSshRsaType, "rsa2048"},
        {FirstLine(SshData("rsa4096.pub")), kSshRsaType, "rsa4096"},
    };
    for (const auto& c : cases) {
        const SshRecipient r = SshRecipient::FromLine(c.line);
        EXPECT_EQ(r.Key().Type(), c.type) << c.line;
        EXPECT_EQ(r.Comment(), c.comment) << c.line;
        EXPECT_EQ(r.Key(), SshPublicKey::FromWire(r.Key().Wire()));
        EXPECT_EQ(SshRecipient::FromLine(r.Text()).Text(), r.Text());
    }
    EXPECT_EQ(SshRecipient::FromLine(ed).Text(), ed);
    EXPECT_EQ(SshRecipient::FromLine(cases[4].line).Key(), SshRecipient::FromLine(ed).Key());
}

TEST(SshKeys, PublicLinesRefusedAndWhy)
{
    const std::string ed = FirstLine(SshData("ed25519.pub"));
    const std::string ed64 = ed.substr(12, ed.find(' ', 12) - 12);
    const std::string rsaWire = PublicOf("rsa2048.pub").Wire();
    std::string notCanonical = ed64;
    notCanonical[notCanonical.size() - 2] = 'g'; // the last character's spare bits set
    std::string trailing = PublicOf("ed25519.pub").Wire() + "x";
    std::string longMpint = rsaWire; // e written with a zero byte no sign needs
    {
        std::string w;
        AppendSshString(w, "ssh-rsa");
        AppendSshString(w, std::string("\0\x01\x00\x01", 4));
        AppendSshMpint(w, PublicOf("rsa2048.pub").RsaModulus());
        longMpint = w;
    }
    std::string evenExponent;
    AppendSshString(evenExponent, "ssh-rsa");
    AppendSshMpint(evenExponent, "\x01\x00\x00");
    AppendSshMpint(evenExponent, PublicOf("rsa2048.pub").RsaModulus());
    std::string shortKey;
    AppendSshString(shortKey, "ssh-ed25519");
    AppendSshString(shortKey, std::string(31, 'k'));
    const struct {
        std::string line;
        KeyProblem problem;
        std::string kind;
    } cases[] = {
        {FirstLine(SshData("rsa1024.pub")), KeyProblem::RsaTooShort, ""},
        {FirstLine(SshData("ecdsa.pub")), KeyProblem::SshKey, "ecdsa-sha2-nistp256"},
        {"sk-ssh-ed25519@openssh.com AAAA x", KeyProblem::SshKey, "sk-ssh-ed25519@openssh.com"},
        {"ssh-ed25519-cert-v01@openssh.com AAAA x", KeyProblem::SshKey, "ssh-ed25519-cert-v01@openssh.com"},
        {"ssh-dss AAAA", KeyProblem::SshKey, "ssh-dss"},
        {"from=\"x\" ecdsa-sha2-nistp256 AAAA", KeyProblem::SshKey, "ecdsa-sha2-nistp256"},
        {"ssh-rsa " + ed64, KeyProblem::SshDamaged, ""},
        {"ssh-ed25519 " + notCanonical, KeyProblem::SshDamaged, ""},
        {"ssh-ed25519 " + ed64.substr(0, 40), KeyProblem::SshDamaged, ""},
        {"ssh-ed25519 " + Base64(trailing, true), KeyProblem::SshDamaged, ""},
        {"ssh-ed25519 " + Base64(shortKey, true), KeyProblem::SshDamaged, ""},
        {"ssh-rsa " + Base64(longMpint, true), KeyProblem::SshDamaged, ""},
        {"ssh-rsa " + Base64(evenExponent, true), KeyProblem::SshDamaged, ""},
        {"ssh-ed25519", KeyProblem::SshDamaged, ""},
        {"command=\"never ends ssh-ed25519 " + ed64, KeyProblem::NotAKey, ""},
        {"no-pty", KeyProblem::NotAKey, ""},
        {"age1xmwwc06ly3ee5rytxm9mflaz2u56jjj36s0mypdrwsvlul66mv4q47ryef", KeyProblem::NotAKey, ""},
        {"", KeyProblem::NotAKey, ""},
    };
    for (const auto& c : cases) {
        try {
            (void)SshRecipient::FromLine(c.line);
            ADD_FAILURE() << "taken: " << c.line;
        } catch (const KeyError& e) {
            EXPECT_EQ(e.Which(), c.problem) << c.line << ": " << e.what();
            EXPECT_EQ(e.Kind(), c.kind) << c.line;
        }
    }
    // An Ed25519 key that is no point on the curve.
    EXPECT_EQ(ProblemOf<KeyError>([] { (void)SshRecipient(SshPublicKey::Ed25519(std::string(32, '\xff')), ""); }),
              KeyProblem::SshDamaged);
}

TEST(SshKeys, TagsAreTheOnesAgeWrites)
{
    // The stanzas of the files age made name their keys so.
    const auto tagIn = [](const std::string& file) {
        const auto at = file.find("-> ") + 3;
        const std::string line = file.substr(at, file.find('\n', at) - at);
        return line.substr(line.find(' ') + 1, 6);
    };
    EXPECT_EQ(PublicOf("ed25519.pub").Tag(), "Dzf+Mg");
    EXPECT_EQ(PublicOf("ed25519.pub").Tag(), tagIn(SshData("for_ed25519.age")));
    EXPECT_EQ(PublicOf("rsa2048.pub").Tag(), tagIn(SshData("for_rsa2048.age")));
    EXPECT_NE(PublicOf("rsa2048.pub").Tag(), PublicOf("rsa4096.pub").Tag());
}

TEST(SshKeys, PrivateKeysInEveryFormSsh_keygenWrites)
{
    const struct {
        const char* file;
        const char* pub;
        bool encrypted;
        bool showsPublic;
        const char* comment;
    } cases[] = {
        {"ed25519", "ed25519.pub", false, true, "ana@sigilo"},
        {"ed25519_a16", "ed25519_a16.pub", true, true, "ana@sigilo"},
        {"ed25519_a1", "ed25519_a1.pub", true, true, ""},
        {"rsa2048", "rsa2048.pub", false, true, "rsa2048"},
        {"rsa2048_a4", "rsa2048_a4.pub", true, true, "rsa2048"},
        {"rsa4096", "rsa4096.pub", false, true, "rsa4096"},
        {"rsa2048_pem", "rsa2048.pub", false, true, ""},
        {"rsa2048_pem_enc", "rsa2048.pub", true, false, ""},
        {"rsa2048_pkcs8", "rsa2048.pub", false, true, ""},
        {"rsa2048_pkcs8_enc", "rsa2048.pub", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = SshData(c.file);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(LooksLikeSshPrivateKey(file));
        const SshKeyInfo info = InspectSshPrivateKey(file);
        EXPECT_EQ(info.encrypted, c.encrypted);
        ASSERT_EQ(info.publicKey.has_value(), c.showsPublic);
        if (info.publicKey) {
            EXPECT_EQ(*info.publicKey, PublicOf(c.pub));
        }
        const SshIdentity id = SshIdentity::Read(file, c.encrypted ? kSshPassphrase : "");
        EXPECT_EQ(id.Recipient().Key(), PublicOf(c.pub));
        EXPECT_EQ(id.Recipient().Comment(), c.comment);
        EXPECT_EQ(id.Get().Type(), PublicOf(c.pub).Type());
        if (c.encrypted) {
            EXPECT_EQ(ProblemOf<AgeError>([&] { (void)SshIdentity::Read(file, "cigüeña ñandú 43"); }),
                      Problem::WrongPassphrase);
            EXPECT_EQ(ProblemOf<AgeError>([&] { (void)SshIdentity::Read(file, ""); }), Problem::WrongPassphrase);
        } else {
            // A passphrase given for a plain key is not used.
            EXPECT_EQ(SshIdentity::Read(file, "sobra").Recipient().Key(), PublicOf(c.pub));
        }
    }
}

TEST(SshKeys, Ed25519KeysInPkcs8ReadToo)
{
    // openssl genpkey -algorithm ed25519, and the same key encrypted; its
    // public key as openssl pkey -pubout gives it.
    const SshPublicKey expected =
        SshPublicKey::Ed25519(test::Unhex("e51c0cf29e98f76408d6b9f9eb6424f3ef896ba501728eb2c831bf454a444d17"));
    EXPECT_EQ(SshIdentity::Read(SshData("ed25519_pkcs8")).Recipient().Key(), expected);
    EXPECT_TRUE(InspectSshPrivateKey(SshData("ed25519_pkcs8_enc")).encrypted);
    EXPECT_EQ(SshIdentity::Read(SshData("ed25519_pkcs8_enc"), kSshPassphrase).Recipient().Key(), expected);
    EXPECT_EQ(ProblemOf<AgeError>([] { (void)SshIdentity::Read(SshData("ed25519_pkcs8_enc"), "no"); }),
              Problem::WrongPassphrase);
}

TEST(SshKeys, PrivateKeysOfKindsNotReadAreNamedBeforeAnyPassphrase)
{
    const struct {
        const char* file;
        std::string kind;
    } named[] = {
        {"ecdsa", "ecdsa-sha2-nistp256"},
        {"ec_pkcs8", "ecdsa"},
        {"rsa2048_pem_des", "cifrada con DES-CBC"}, // single DES: not in libcrypto's default provider
    };
    for (const auto& n : named) {
        try {
            (void)InspectSshPrivateKey(SshData(n.file));
            ADD_FAILURE() << "taken: " << n.file;
        } catch (const KeyError& e) {
            EXPECT_EQ(e.Which(), KeyProblem::SshKey) << n.file;
            EXPECT_EQ(e.Kind(), n.kind) << n.file;
        }
    }
    EXPECT_EQ(ProblemOf<KeyError>([] { (void)InspectSshPrivateKey(SshData("rsa1024")); }), KeyProblem::RsaTooShort);
    EXPECT_EQ(ProblemOf<KeyError>([] { (void)InspectSshPrivateKey(SshData("ecdsa")); }), KeyProblem::SshKey);
    EXPECT_EQ(ProblemOf<KeyError>([] { (void)SshIdentity::Read(SshData("ecdsa")); }), KeyProblem::SshKey);
    EXPECT_EQ(ProblemOf<KeyError>([] { (void)SshIdentity::Read("-----BEGIN EC PRIVATE KEY-----\nAAAA\n"); }),
              KeyProblem::SshKey);
    EXPECT_EQ(ProblemOf<KeyError>([] { (void)SshIdentity::Read(SshData("ed25519.pub")); }), KeyProblem::NotAKey);
    EXPECT_FALSE(LooksLikeSshPrivateKey(SshData("ed25519.pub")));
    EXPECT_EQ(ProblemOf<KeyError>([] { (void)SshIdentity::Read("AGE-SECRET-KEY-1..."); }), KeyProblem::NotAKey);

    // Encrypted with what Sigilo does not decrypt, or with absurd work.
    std::string blob = Unarmored(SshData("ed25519_a16"));
    const auto at = blob.find("aes256-ctr");
    ASSERT_NE(at, std::string::npos);
    std::string gcm = blob;
    gcm.replace(at - 4, 14, std::string("\0\0\0\x0a", 4) + "aes128-ctr");
    try {
        (void)InspectSshPrivateKey(Armored(gcm));
        ADD_FAILURE() << "aes128-ctr taken";
    } catch (const KeyError& e) {
        EXPECT_EQ(e.Which(), KeyProblem::SshKey);
        EXPECT_EQ(e.Kind(), "cifrada con aes128-ctr");
    }
    std::string rounds = blob;
    const auto bcrypt = rounds.find("bcrypt");
    // kdfoptions: its length, the salt's length (16), the salt, then the rounds.
    const std::size_t roundsAt = bcrypt + 6 + 4 + 4 + 16;
    rounds.replace(roundsAt, 4, std::string("\x7f\xff\xff\xff", 4));
    EXPECT_EQ(ProblemOf<KeyError>([&] { (void)SshIdentity::Read(Armored(rounds), kSshPassphrase); }), KeyProblem::SshKey);
}

TEST(SshKeys, DamagedOpenSshKeysAreSaidToBe)
{
    const Ed25519Parts good;
    EXPECT_NO_THROW((void)SshIdentity::Read(Ed25519File(good)));
    const std::string other = Ed25519File(Ed25519Parts{});
    const auto with = [&](const std::function<void(Ed25519Parts&)>& change) {
        Ed25519Parts p = good;
        change(p);
        return Ed25519File(p);
    };
    const std::string rsa = SshData("rsa2048");
    const std::string rsaWire = PublicOf("rsa2048.pub").Wire();
    const auto rsaWith = [&](int field, const std::function<void(std::string&)>& change) {
        RsaSection r = RsaSectionOf(rsa);
        change(r.fields[field]);
        return RsaFile(r, rsaWire);
    };
    EXPECT_NO_THROW((void)SshIdentity::Read(RsaFile(RsaSectionOf(rsa), rsaWire)));
    std::string flipped = Ed25519File(good);
    flipped[60] = flipped[60] == 'A' ? 'B' : 'A';
    const std::string goodText = Ed25519File(good);
    const std::string goodBlob = Unarmored(goodText);
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"check numbers apart", with([](Ed25519Parts& p) { p.check2 ^= 1; })},
        {"padding not 1, 2, 3", with([](Ed25519Parts& p) { p.badPadding = true; })},
        {"another public key outside", Ed25519File(good, SshPublicKey::FromWire(Unarmored(other).substr(
                                                             kMagic.size() + 4 + 4 + 4 + 4 + 4 + 4 + 4, 51))
                                                             .Wire())},
        {"a seed not the public key's", with([](Ed25519Parts& p) {
             unsigned char pk[32];
             unsigned char sk[64];
             crypto_sign_keypair(pk, sk);
             p.publicKey = std::string(reinterpret_cast<char*>(pk), 32);
         })},
        {"a character changed", flipped},
        {"cut short", goodText.substr(0, goodText.size() / 2) + "-----END OPENSSH PRIVATE KEY-----\n"},
        {"no END line", goodText.substr(0, goodText.find("-----END"))},
        {"not the magic", Armored("openssh-key-v2" + goodBlob.substr(14))},
        {"two keys", PlainFile(SshPublicKey::FromWire(SshIdentity::Read(goodText).Recipient().Key().Wire()).Wire(),
                               "", 2)},
        {"base64 with a stray =", goodText.substr(0, 60) + "=" + goodText.substr(60)},
        {"RSA: another p", rsaWith(5, [](std::string& p) { p.back() ^= 2; })},
        {"RSA: another d", rsaWith(3, [](std::string& d) { d.back() ^= 2; })},
        {"RSA: another iqmp", rsaWith(4, [](std::string& q) { q.back() ^= 2; })},
        {"RSA: another n inside", rsaWith(1, [](std::string& n) { n.back() ^= 2; })},
        {"RSA: a negative q", rsaWith(6, [](std::string& q) { q = "\x80" + q; })},
        {"RSA: p of zero", rsaWith(5, [](std::string& p) { p = std::string(1, '\0'); })},
        {"RSA: a d longer than n", rsaWith(3, [](std::string& d) { d = std::string(100000, '\x01'); })},
    };
    for (const auto& c : cases) {
        try {
            (void)SshIdentity::Read(c.file, "pass");
            ADD_FAILURE() << "read: " << c.name;
        } catch (const KeyError& e) {
            EXPECT_EQ(e.Which(), KeyProblem::SshDamaged) << c.name << ": " << e.what();
        }
    }
}

TEST(SshKeys, AnyDamageIsAKeyErrorOrAWrongPassphraseNeverAnotherFailure)
{
    const char* const files[] = {"ed25519", "ed25519_a1", "rsa2048", "rsa2048_pem", "rsa2048_pkcs8",
                                 "rsa2048_pem_enc", "rsa2048_pkcs8_enc", "ed25519.pub"};
    std::size_t refused = 0;
    for (std::size_t i = 0; i < 600; ++i) {
        std::string file = SshData(files[i % std::size(files)]);
        const std::string noise = RandomBytes(3);
        const std::size_t at = static_cast<unsigned char>(noise[0]) * 256u + static_cast<unsigned char>(noise[1]);
        const auto flip = static_cast<unsigned char>(1 + static_cast<unsigned char>(noise[2]) % 255);
        if (i % 3 == 0)
            file = file.substr(0, at % file.size());
        else
            file[at % file.size()] = static_cast<char>(static_cast<unsigned char>(file[at % file.size()]) ^ flip);
        try {
            (void)InspectSshPrivateKey(file);
            (void)SshIdentity::Read(file, "pass");
        } catch (const KeyError&) {
            ++refused;
        } catch (const AgeError& e) {
            EXPECT_EQ(e.Which(), Problem::WrongPassphrase);
            ++refused;
        }
    }
    EXPECT_GT(refused, 300u);
}
