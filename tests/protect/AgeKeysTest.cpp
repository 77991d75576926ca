#include "protect/AgeKeys.h"

#include "protect/Age.h"
#include "protect/AgeError.h"
#include "protect/Bech32.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <regex>
#include <string>

using namespace sigilo::protect;

namespace {

struct Refusal {
    KeyProblem problem;
    std::string kind;
    std::size_t line = 0;
};

template <typename Parse>
std::optional<Refusal> RefusalOf(Parse parse)
{
    try {
        (void)parse();
        return std::nullopt;
    } catch (const KeyError& e) {
        return Refusal{e.Which(), e.Kind(), e.Line()};
    }
}

bool operator==(const Refusal& a, const Refusal& b)
{
    return a.problem == b.problem && a.kind == b.kind && a.line == b.line;
}

std::ostream& operator<<(std::ostream& o, const Refusal& r)
{
    return o << static_cast<int>(r.problem) << " '" << r.kind << "' line " << r.line;
}

// A whole Bech32 text of 32 random bytes with this prefix.
std::string Bech32Check(const std::string& prefix)
{
    return std::string(Bech32Encode(prefix, test::RandomBytes(32), false).View());
}

// The same with one character of its data changed.
std::string Changed(std::string text)
{
    char& c = text[text.size() - 10];
    c = c == 'q' ? 'p' : 'q';
    return text;
}

const char* const kSshEd25519 = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHsKLqeplhpW+uObz5dvMgjz1OxfM/XXUB+VHtZ6isGN";

} // namespace

TEST(AgeKeys, RecipientLinesOfOtherKindsAreNamedNotRefused)
{
    const X25519Identity id = X25519Identity::Generate();
    const std::string recipient = id.Recipient().Text();
    EXPECT_EQ(ParseRecipient(recipient), id.Recipient());
    const struct {
        const char* name;
        std::string line;
        Refusal refusal;
    } cases[] = {
        {"an SSH key", kSshEd25519, {KeyProblem::SshKey, "ssh-ed25519"}},
        {"an SSH RSA key", "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQDd user@host", {KeyProblem::SshKey, "ssh-rsa"}},
        // Made up, but whole: prefix and checksum as their kinds write them.
        {"a post-quantum recipient", std::string(Bech32Check("age1pq")), {KeyProblem::PostQuantum, "age1pq"}},
        {"a plugin's recipient", std::string(Bech32Check("age1yubikey")), {KeyProblem::Plugin, ""}},
        {"an SSH key of a type not known", "ssh-AAAAC3NzaC1lZDI1NTE5AAAAIHsKLqeplhpW", {KeyProblem::SshKey, ""}},
        {"an identity", std::string(id.Text().View()), {KeyProblem::PrivateKey, ""}},
        {"a plugin's recipient with a changed character",
         Changed(Bech32Check("age1yubikey")),
         {KeyProblem::Checksum, ""}},
        {"a recipient with a changed character", Changed(recipient), {KeyProblem::Checksum, ""}},
        {"a word", "hola", {KeyProblem::Prefix, ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusalOf([&] { return ParseRecipient(c.line); }), c.refusal) << c.name;
        EXPECT_EQ(RefusalOf([&] { return ParseRecipientsFile("# mis amigos\n\n" + c.line + "\n"); }),
                  (Refusal{c.refusal.problem, c.refusal.kind, 3}))
            << c.name;
    }
    // The text says the kind by name, and never that it is not valid.
    const std::string said = KeyError(KeyProblem::SshKey, "ssh-ed25519").what();
    EXPECT_EQ(said, "es una clave SSH (ssh-ed25519), que Sigilo aún no admite");
    EXPECT_EQ(std::string(KeyError(KeyProblem::Plugin, "", 4).what()),
              "línea 4: es de un complemento de age, que Sigilo aún no admite");
}

TEST(AgeKeys, RecipientsFilesHoldOnePerLine)
{
    const X25519Identity a = X25519Identity::Generate();
    const X25519Identity b = X25519Identity::Generate();
    const std::string file =
        "# para Ana\n" + a.Recipient().Text() + "\r\n\n# y para Berta\n" + b.Recipient().Text();
    const auto recipients = ParseRecipientsFile(file);
    ASSERT_EQ(recipients.size(), 2u);
    EXPECT_EQ(recipients[0], a.Recipient());
    EXPECT_EQ(recipients[1], b.Recipient());
    EXPECT_EQ(RefusalOf([] { return ParseRecipientsFile("# nadie\n\n"); }), (Refusal{KeyProblem::Empty, ""}));
}

TEST(AgeKeys, IdentityFilesAsAgeKeygenWritesThem)
{
    const X25519Identity id = X25519Identity::Generate();
    const auto when = std::chrono::system_clock::from_time_t(1700000000);
    const SecureBytes text = IdentityFileText(id, when);
    const std::string t(text.View());
    EXPECT_TRUE(
        std::regex_match(t, std::regex("# created: 2023-11-1[45]T[0-9]{2}:[0-9]{2}:20(Z|[+-][0-9]{2}:[0-9]{2})\n"
                                       "# public key: age1[a-z0-9]{58}\n"
                                       "AGE-SECRET-KEY-1[A-Z0-9]{58}\n")))
        << t;
    EXPECT_NE(t.find("# public key: " + id.Recipient().Text() + "\n"), std::string::npos);
    const auto back = ParseIdentityFile(text.View());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Recipient(), id.Recipient());

    // Several, with CR LF and blank lines; and a file of none.
    const X25519Identity other = X25519Identity::Generate();
    const std::string two = t + "\r\n" + std::string(other.Text().View()) + "\r\n";
    EXPECT_EQ(ParseIdentityFile(two).size(), 2u);
    EXPECT_EQ(RefusalOf([] { return ParseIdentityFile("# vacío\n"); }), (Refusal{KeyProblem::Empty, ""}));
}

TEST(AgeKeys, IdentityLinesOfOtherKindsAreNamedAndNeverShown)
{
    const X25519Identity id = X25519Identity::Generate();
    const std::string secret(id.Text().View());
    std::string changed = secret;
    changed[20] = changed[20] == 'Q' ? 'P' : 'Q';
    const struct {
        const char* name;
        std::string line;
        Refusal refusal;
    } cases[] = {
        {"an OpenSSH private key", "-----BEGIN OPENSSH PRIVATE KEY-----", {KeyProblem::SshKey, ""}},
        {"a post-quantum identity", "AGE-SECRET-KEY-PQ-1QQQQ", {KeyProblem::PostQuantum, "AGE-SECRET-KEY-PQ"}},
        {"a plugin's identity", "AGE-PLUGIN-YUBIKEY-1QQQQ", {KeyProblem::Plugin, ""}},
        {"a plugin's identity without its separator", "AGE-PLUGIN-YUBIKEY", {KeyProblem::Plugin, ""}},
        {"a plugin's prefix alone", "AGE-PLUGIN-", {KeyProblem::Plugin, ""}},
        {"a recipient", id.Recipient().Text(), {KeyProblem::PublicKey, ""}},
        {"an SSH public key", kSshEd25519, {KeyProblem::PublicKey, ""}},
        {"a changed character", changed, {KeyProblem::Checksum, ""}},
        {"mixed case", secret.substr(0, 20) + "q" + secret.substr(21), {KeyProblem::MixedCase, ""}},
        {"cut short", secret.substr(0, 60), {KeyProblem::Checksum, ""}},
    };
    for (const auto& c : cases) {
        const auto r = RefusalOf([&] { return ParseIdentityFile("# clave\n" + c.line + "\n"); });
        EXPECT_EQ(r, (Refusal{c.refusal.problem, c.refusal.kind, 2})) << c.name;
        try {
            (void)ParseIdentity(c.line);
        } catch (const KeyError& e) {
            EXPECT_EQ(std::string(e.what()).find(secret.substr(16, 20)), std::string::npos) << c.name;
        }
    }
}

TEST(AgeKeys, AnIdentityFileCanBeProtectedWithAPassphrase)
{
    const X25519Identity id = X25519Identity::Generate();
    const SecureBytes text = IdentityFileText(id);
    const std::string file = ProtectBytes(text.View(), "frase de la clave", true, 10);
    EXPECT_TRUE(IdentityFileIsProtected(file));
    EXPECT_FALSE(IdentityFileIsProtected(text.View()));
    const auto ids = ReadIdentityFile(file, "frase de la clave");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].Recipient(), id.Recipient());
    EXPECT_EQ(ReadIdentityFile(text.View()).size(), 1u);
    try {
        (void)ReadIdentityFile(file, "otra");
        ADD_FAILURE() << "a wrong passphrase opened the key";
    } catch (const AgeError& e) {
        EXPECT_EQ(e.Which(), Problem::WrongPassphrase);
    }
}

// Each text form of a key as age 1.1.1 takes it (accepted) or refuses it;
// tests/cli/age_cases.sh checks the same forms against age itself.
TEST(AgeKeys, KeyTextFormsAsAgeReadsThem)
{
    const X25519Identity id = X25519Identity::Generate();
    const std::string secret(id.Text().View());
    const std::string recipient = id.Recipient().Text();
    std::string lowerSecret = secret;
    std::string upperRecipient = recipient;
    for (char& c : lowerSecret)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upperRecipient)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        std::string identityFile;
        std::string recipientsFile;
        std::optional<KeyProblem> refused; // for both, on line 2
    } cases[] = {
        {"as age-keygen writes it", "# clave\n" + secret + "\n", "# amigo\n" + recipient + "\n", std::nullopt},
        {"CR LF", "# clave\r\n" + secret + "\r\n", "# amigo\r\n" + recipient + "\r\n", std::nullopt},
        {"no final break", "\n" + secret, "\n" + recipient, std::nullopt},
        {"an empty line before", "\n\n" + secret, "\n\n" + recipient, std::nullopt},
        {"the other case", "#\n" + lowerSecret + "\n", "#\n" + upperRecipient + "\n", KeyProblem::Case},
        {"a space before", "#\n " + secret + "\n", "#\n " + recipient + "\n", KeyProblem::Blank},
        {"a space after", "#\n" + secret + " \n", "#\n" + recipient + " \n", KeyProblem::Blank},
        {"a tab before", "#\n\t" + secret + "\n", "#\n\t" + recipient + "\n", KeyProblem::Blank},
        {"a tab after", "#\n" + secret + "\t\n", "#\n" + recipient + "\t\n", KeyProblem::Blank},
        {"an indented comment", "#\n  # clave\n" + secret, "#\n  # amigo\n" + recipient, KeyProblem::Blank},
        {"a line of spaces", "#\n   \n" + secret, "#\n   \n" + recipient, KeyProblem::Blank},
        {"a CR alone at the end", "#\n" + secret + "\r", "#\n" + recipient + "\r", std::nullopt},
        {"two CRs", "#\n" + secret + "\r\r\n", "#\n" + recipient + "\r\r\n", KeyProblem::Character},
    };
    for (const auto& c : cases) {
        const auto ids = RefusalOf([&] { return ParseIdentityFile(c.identityFile); });
        const auto recipients = RefusalOf([&] { return ParseRecipientsFile(c.recipientsFile); });
        if (!c.refused) {
            EXPECT_EQ(ids, std::nullopt) << c.name;
            EXPECT_EQ(recipients, std::nullopt) << c.name;
            continue;
        }
        EXPECT_EQ(ids, (Refusal{*c.refused, "", 2})) << c.name;
        EXPECT_EQ(recipients, (Refusal{*c.refused, "", 2})) << c.name;
    }
    // A key given alone (-r) is read the same way.
    EXPECT_EQ(RefusalOf([&] { return ParseRecipient(" " + recipient); }), (Refusal{KeyProblem::Blank, ""}));
    EXPECT_EQ(RefusalOf([&] { return ParseRecipient(upperRecipient); }), (Refusal{KeyProblem::Case, ""}));
    EXPECT_EQ(RefusalOf([&] { return ParseIdentity(lowerSecret); }), (Refusal{KeyProblem::Case, ""}));
}

// Nothing of the line is said when a key of another kind is refused: it may
// be the user's own key data behind a wrong start.
TEST(AgeKeys, RefusalsNeverRepeatTheLine)
{
    const std::string data = "QQQQPZRY9X8GF2TVDW0S3JN54KHCE6MUA7LQQQQPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L";
    const std::string lower = "qqqqpzry9x8gf2tvdw0s3jn54khce6mua7lqqqqpzry9x8gf2tvdw0s3jn54khce6mua7l";
    for (const std::string& line : {"ssh-" + data, "ssh-" + data + " comentario", "ecdsa-sha2-" + data,
                                    "AGE-PLUGIN-" + data, "AGE-PLUGIN-" + data + "1QQQQ", "age1" + lower + "1qqqq"}) {
        for (const bool identity : {false, true}) {
            try {
                if (identity)
                    (void)ParseIdentityFile("#\n" + line + "\n");
                else
                    (void)ParseRecipientsFile("#\n" + line + "\n");
                ADD_FAILURE() << line;
            } catch (const KeyError& e) {
                const std::string said = e.what();
                EXPECT_EQ(said.find("QQQQPZ"), std::string::npos) << said;
                EXPECT_EQ(said.find("qqqqpz"), std::string::npos) << said;
                EXPECT_EQ(said.rfind("línea 2: ", 0), 0u) << said;
            }
        }
    }
}
