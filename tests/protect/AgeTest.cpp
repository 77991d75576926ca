// The front (Age.h) against the public test vectors, and its round trips and
// failures.
#include "protect/Age.h"
#include "protect/AgeHeader.h"
#include "protect/AgeKeys.h"
#include "protect/AgeStream.h"

#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using sigilo::protect::AgeError;
using sigilo::protect::KeyError;
using sigilo::protect::KeyProblem;
using sigilo::protect::Problem;
using sigilo::protect::ProtectBytesFor;
using sigilo::protect::UnprotectBytesWith;
using sigilo::protect::X25519Identity;
using sigilo::protect::X25519Recipient;
using namespace sigilo::protect::test;

namespace {

// How a vector was read: with its passphrase or identity, or with its file key.
enum class By { Passphrase, Identity, FileKey };

void ExpectAsVectorSays(const Vector& v, const Outcome& o, By by)
{
    const std::string expect = v.Key("expect");
    SCOPED_TRACE(v.name + " expects " + expect + (v.Key("comment").empty() ? "" : " (" + v.Key("comment") + ")"));
    if (expect == "success") {
        ASSERT_FALSE(o.problem.has_value()) << static_cast<int>(*o.problem);
        EXPECT_EQ(Sha256Hex(o.released), v.Key("payload"));
    } else if (expect == "no match") {
        if (by == By::Passphrase) {
            ASSERT_TRUE(o.problem.has_value());
            EXPECT_TRUE(*o.problem == Problem::WrongPassphrase || *o.problem == Problem::PassphraseMissing);
        } else if (by == By::Identity) {
            EXPECT_EQ(o.problem, Problem::NoMatch);
        } else { // the file key opens it all the same
            EXPECT_FALSE(o.problem.has_value());
        }
    } else if (expect == "HMAC failure") {
        EXPECT_EQ(o.problem, Problem::Damaged);
    } else if (expect == "payload failure") {
        EXPECT_EQ(o.problem, Problem::Damaged);
        EXPECT_EQ(Sha256Hex(o.released), v.Key("payload"));
    } else if (expect == "header failure" || expect == "armor failure") {
        ASSERT_TRUE(o.problem.has_value());
        EXPECT_TRUE(*o.problem == Problem::NotAge || *o.problem == Problem::Damaged ||
                    *o.problem == Problem::WorkFactorTooHigh);
        EXPECT_TRUE(o.released.empty());
    } else {
        ADD_FAILURE() << "unknown expectation";
    }
}

Outcome Open(const std::string& file, const std::string& passphrase)
{
    return ReadAll([&] { return sigilo::protect::Reader(SourceOf(file), passphrase); });
}

} // namespace

TEST(AgeVectors, EveryPassphraseVectorGivesItsResult)
{
    int seen = 0;
    for (const auto& v : LoadVectors()) {
        if (v.Key("passphrase").empty())
            continue;
        ++seen;
        ExpectAsVectorSays(v, Open(v.file, v.Key("passphrase")), By::Passphrase);
    }
    EXPECT_EQ(seen, 26);
}

TEST(AgeVectors, WithTheFileKeyTheMacAndPayloadGiveTheirResult)
{
    int seen = 0;
    for (const auto& v : LoadVectors()) {
        const std::string& n = v.name;
        // Header failures of the stanzas are their kinds' own rules, which
        // reading with the file key does not apply.
        if (v.Key("expect") == "header failure" &&
            (n.rfind("x25519", 0) == 0 || n.rfind("hybrid", 0) == 0 || n.rfind("scrypt", 0) == 0))
            continue;
        ++seen;
        const Outcome o =
            ReadAll([&] { return sigilo::protect::Reader::WithFileKey(SourceOf(v.file), Unhex(v.Key("file key"))); });
        ExpectAsVectorSays(v, o, By::FileKey);
    }
    EXPECT_GT(seen, 100);
}

TEST(AgeVectors, EveryVectorWithAnX25519IdentityGivesItsResult)
{
    int seen = 0;
    for (const auto& v : LoadVectors()) {
        if (v.Key("identity").rfind("AGE-SECRET-KEY-1", 0) != 0)
            continue;
        ++seen;
        const std::vector<X25519Identity> ids{X25519Identity::FromText(v.Key("identity"))};
        const Outcome o = ReadAll([&] { return sigilo::protect::Reader(SourceOf(v.file), ids); });
        ExpectAsVectorSays(v, o, By::Identity);
        if (v.Key("expect") == "success") {
            EXPECT_EQ(UnprotectBytesWith(v.file, ids).View(), o.released) << v.name;
        }
    }
    EXPECT_EQ(seen, 98);
}

TEST(AgeVectors, PostQuantumVectorsEndInACleanFailure)
{
    int seen = 0;
    for (const auto& v : LoadVectors()) {
        if (v.name.rfind("hybrid", 0) != 0 && v.name != "armor_hybrid")
            continue;
        ++seen;
        SCOPED_TRACE(v.name);
        // Their post-quantum identity is named, not taken; with the X25519
        // ones there are, and one more, the reader fails cleanly.
        std::vector<X25519Identity> ids{X25519Identity::Generate()};
        for (const std::string& identity : v.Keys("identity")) {
            if (identity.rfind("AGE-SECRET-KEY-1", 0) == 0) {
                ids.push_back(X25519Identity::FromText(identity));
                continue;
            }
            try {
                (void)sigilo::protect::ParseIdentity(identity);
                ADD_FAILURE() << "a post-quantum identity was taken";
            } catch (const KeyError& e) {
                EXPECT_EQ(e.Which(), KeyProblem::PostQuantum);
            }
        }
        const Outcome o = ReadAll([&] { return sigilo::protect::Reader(SourceOf(v.file), ids); });
        ASSERT_TRUE(o.problem.has_value());
        EXPECT_TRUE(*o.problem == Problem::NoMatch || *o.problem == Problem::Damaged);
        EXPECT_TRUE(o.released.empty());
    }
    EXPECT_GT(seen, 15);
}

TEST(AgeVectors, TooMuchWorkIsRefusedBeforeItIsDone)
{
    for (const auto& v : LoadVectors()) {
        if (v.name != "scrypt_work_factor_23")
            continue;
        EXPECT_EQ(Open(v.file, v.Key("passphrase")).problem, Problem::WorkFactorTooHigh);
        return;
    }
    FAIL() << "vector missing";
}

TEST(Age, RoundTripsAtTheChunkEdges)
{
    for (const bool armor : {false, true}) {
        for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 200000u}) {
            const std::string plain = RandomBytes(size);
            const std::string file = sigilo::protect::ProtectBytes(plain, "cigüeña ñandú", armor, 10);
            EXPECT_TRUE(sigilo::protect::LooksProtected(file));
            const Outcome o = Open(file, "cigüeña ñandú");
            ASSERT_FALSE(o.problem.has_value()) << size << " armor " << armor;
            EXPECT_EQ(o.released, plain) << size << " armor " << armor;
            EXPECT_EQ(sigilo::protect::UnprotectBytes(file, "cigüeña ñandú").View(), plain);
        }
    }
}

TEST(Age, ASecondPassReadsTheSameFileWithoutTheKeyAgain)
{
    const std::string plain = RandomBytes(150000);
    const std::string file = sigilo::protect::ProtectBytes(plain, "correcta", false, 10);
    const std::string other = sigilo::protect::ProtectBytes(plain, "correcta", false, 10);
    std::string flipped = file;
    flipped[file.size() - 3] = static_cast<char>(flipped[file.size() - 3] ^ 0x04);
    struct Case {
        const std::string* again; // what the second pass reads
        std::optional<Problem> problem;
    };
    // Another file with the same passphrase has another file key.
    const Case cases[] = {{&file, std::nullopt}, {&other, Problem::Damaged}, {&flipped, Problem::Damaged}};
    for (const auto& c : cases) {
        sigilo::protect::Reader verified(SourceOf(file), "correcta");
        const Outcome twice = ReadAll([&] { return verified.Again(SourceOf(*c.again)); });
        EXPECT_EQ(twice.problem, c.problem);
        if (!c.problem) {
            EXPECT_EQ(twice.released, plain);
        }
    }
}

TEST(Age, EveryFileIsNew)
{
    const std::string a = sigilo::protect::ProtectBytes("igual", "clave", false, 10);
    const std::string b = sigilo::protect::ProtectBytes("igual", "clave", false, 10);
    EXPECT_NE(a, b);
    // The header names scrypt with the work factor asked for; 18 by default.
    EXPECT_EQ(a.rfind("age-encryption.org/v1\n-> scrypt ", 0), 0u);
    EXPECT_NE(a.find(" 10\n"), std::string::npos);
    const std::string d = sigilo::protect::ProtectBytes("x", "clave");
    EXPECT_NE(d.substr(0, 80).find(" 18\n"), std::string::npos);
    EXPECT_EQ(Open(d, "clave").released, "x");
}

TEST(Age, AlteredFilesAndWrongPassphrasesFailAsThemselves)
{
    const std::string plain = RandomBytes(150000);
    const std::string file = sigilo::protect::ProtectBytes(plain, "correcta", false, 10);
    const std::size_t header = file.find("\n---") + 4 + 44;
    struct Case {
        std::string name;
        std::string file;
        std::string passphrase;
        Problem problem;
    };
    std::vector<Case> cases = {
        {"wrong passphrase", file, "incorrecta", Problem::WrongPassphrase},
        {"no passphrase", file, "", Problem::PassphraseMissing},
        {"cut in the header", file.substr(0, 40), "correcta", Problem::Damaged},
        {"cut before the payload", file.substr(0, header + 10), "correcta", Problem::Damaged},
        {"cut at a chunk's end", file.substr(0, header + 16 + 65536 + 16), "correcta", Problem::Damaged},
        {"cut inside the last chunk", file.substr(0, file.size() - 1), "correcta", Problem::Damaged},
        {"extended", file + "x", "correcta", Problem::Damaged},
        {"not age", "hola\r\nmundo", "correcta", Problem::NotAge},
        {"empty", "", "correcta", Problem::NotAge},
    };
    // A changed stanza cannot be told from another passphrase's or a key's;
    // everything after it is covered by the MAC and the chunks' tags.
    const std::pair<std::size_t, Problem> flips[] = {
        {30, Problem::PassphraseMissing}, // "scrypt" is no longer the stanza's type
        {header - 5, Problem::Damaged},   // the MAC
        {header + 3, Problem::Damaged},   // the nonce
        {header + 20, Problem::Damaged},  // the first chunk
        {header + 70000, Problem::Damaged}, {file.size() - 3, Problem::Damaged}, // the last chunk's tag
    };
    for (const auto& [at, problem] : flips) {
        std::string flipped = file;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
        cases.push_back({"bit flipped at " + std::to_string(at), flipped, "correcta", problem});
    }
    // Another salt (one base64 letter inside it changed) derives another key.
    std::string salted = file;
    salted[35] = salted[35] == 'A' ? 'B' : 'A';
    cases.push_back({"another salt", salted, "correcta", Problem::WrongPassphrase});
    for (const auto& c : cases) {
        const Outcome o = Open(c.file, c.passphrase);
        EXPECT_EQ(o.problem, c.problem) << c.name;
        EXPECT_THROW((void)sigilo::protect::UnprotectBytes(c.file, c.passphrase), AgeError) << c.name;
    }
}

TEST(Age, RecognisesProtectedFilesByTheirStart)
{
    EXPECT_TRUE(sigilo::protect::LooksProtected("age-encryption.org/v1\n-> scrypt"));
    EXPECT_TRUE(sigilo::protect::LooksProtected(" \r\n-----BEGIN AGE ENCRYPTED FILE-----\n"));
    EXPECT_FALSE(sigilo::protect::LooksProtected("age-encryption.org/v1 is a format"));
    EXPECT_FALSE(sigilo::protect::LooksProtected("Hola\r\n"));
    EXPECT_FALSE(sigilo::protect::LooksProtected(""));
}

TEST(Age, AFailureSaysItsProblemInSpanish)
{
    for (const Problem p : {Problem::NotAge, Problem::WrongPassphrase, Problem::Damaged, Problem::WorkFactorTooHigh,
                            Problem::PassphraseMissing}) {
        const AgeError e(p);
        EXPECT_EQ(e.Which(), p);
        EXPECT_EQ(e.what(), sigilo::protect::ProblemText(p));
        EXPECT_FALSE(sigilo::protect::ProblemText(p).empty());
    }
    EXPECT_EQ(sigilo::protect::ProblemText(Problem::WrongPassphrase), "la frase de paso no es la correcta");
}

TEST(Age, OnlyAWholeHeaderMakesAProtectedDocument)
{
    using sigilo::protect::Protection;
    using sigilo::protect::ProtectionOf;
    const std::string binary = sigilo::protect::ProtectBytes("hola", "clave", false, 10);
    const std::string armored = sigilo::protect::ProtectBytes("hola", "clave", true, 10);
    const std::string headerOnly = binary.substr(0, binary.find("\n---") + 1 + 48); // through the MAC line
    const std::string mac = "--- " + std::string(43, 'A') + "\n";
    const struct {
        const char* name;
        std::string text;
        Protection protection;
    } cases[] = {
        {"a protected document", binary, Protection::Passphrase},
        {"an armored one", armored, Protection::Passphrase},
        {"an armored one after white space", "\r\n \t\n" + armored, Protection::Passphrase},
        {"an armored one after spaces on its line", " \t" + armored, Protection::None},
        {"a header without its payload (damaged, but protected)", headerOnly, Protection::Passphrase},
        {"a header for recipients", "age-encryption.org/v1\n-> X25519 abc\n\n" + mac, Protection::Recipients},
        {"a header for unknown stanzas", "age-encryption.org/v1\n-> otro-tipo 1 2\nAAAA\n" + mac,
         Protection::Recipients},
        {"the armor's first line, then text", "-----BEGIN AGE ENCRYPTED FILE-----\r\nHola, mundo\r\n",
         Protection::None},
        {"the armor's first line alone", "-----BEGIN AGE ENCRYPTED FILE-----\n", Protection::None},
        {"an armor around plain text",
         "-----BEGIN AGE ENCRYPTED FILE-----\naG9sYQ==\n-----END AGE ENCRYPTED FILE-----\n", Protection::None},
        {"the armored document cut in its header", armored.substr(0, 60), Protection::None},
        {"the version line alone", "age-encryption.org/v1\n", Protection::None},
        {"the first lines of a header", binary.substr(0, binary.find('\n', 25) + 1), Protection::None},
        {"a header cut before its MAC", binary.substr(0, binary.find("\n---") + 1), Protection::None},
        {"a header with a broken MAC line", binary.substr(0, binary.find("\n---") + 4) + " corta\n", Protection::None},
        {"a version line in a sentence", "age-encryption.org/v1 es un formato\r\n", Protection::None},
        {"another version", "age-encryption.org/v2\n-> X25519 abc\n\n" + mac, Protection::None},
        {"an scrypt stanza with another", "age-encryption.org/v1\n-> scrypt a 10\n\n-> X25519 b\n\n" + mac,
         Protection::None},
        {"plain text", "Hola\r\n", Protection::None},
        {"nothing", "", Protection::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProtectionOf(c.text), c.protection) << c.name;
        // A source, read in short pieces, says the same.
        EXPECT_EQ(ProtectionOf(SourceOf(c.text)), c.protection) << c.name;
    }
    EXPECT_TRUE(sigilo::protect::IsArmored(armored));
    EXPECT_FALSE(sigilo::protect::IsArmored(binary));
}

TEST(AgeVectors, EveryVectorThatReadsIsAProtectedDocumentOfItsKind)
{
    using sigilo::protect::Protection;
    int seen = 0;
    for (const auto& v : LoadVectors()) {
        if (v.Key("expect") != "success")
            continue;
        ++seen;
        const Protection expected = v.Key("passphrase").empty() ? Protection::Recipients : Protection::Passphrase;
        EXPECT_EQ(sigilo::protect::ProtectionOf(v.file), expected) << v.name;
        // Its first bytes decide as the whole does.
        EXPECT_EQ(
            sigilo::protect::ProtectionOf(std::string_view(v.file).substr(0, sigilo::protect::kProtectionHeadBytes)),
            expected)
            << v.name;
    }
    EXPECT_GT(seen, 20);
}

TEST(Age, ADocumentForThreeRecipientsOpensForEachAlone)
{
    const std::vector<X25519Identity> people{X25519Identity::Generate(), X25519Identity::Generate(),
                                             X25519Identity::Generate()};
    std::vector<X25519Recipient> recipients;
    recipients.reserve(people.size());
    for (const auto& p : people)
        recipients.push_back(p.Recipient());
    const std::vector<X25519Identity> outsider{X25519Identity::Generate()};
    for (const bool armor : {false, true}) {
        const std::string plain = RandomBytes(70000);
        const std::string file = ProtectBytesFor(plain, recipients, armor);
        EXPECT_EQ(sigilo::protect::ProtectionOf(file), sigilo::protect::Protection::Recipients);
        EXPECT_EQ(sigilo::protect::IsArmored(file), armor);
        for (const auto& p : people) {
            const std::vector<X25519Identity> alone{p};
            EXPECT_EQ(UnprotectBytesWith(file, alone).View(), plain) << "armor " << armor;
        }
        // One identity among others that are not for it.
        const std::vector<X25519Identity> several{X25519Identity::Generate(), people[2]};
        EXPECT_EQ(UnprotectBytesWith(file, several).View(), plain);

        const Outcome other = ReadAll([&] { return sigilo::protect::Reader(SourceOf(file), outsider); });
        EXPECT_EQ(other.problem, Problem::NoMatch);
        EXPECT_TRUE(other.released.empty());
        EXPECT_EQ(Open(file, "clave").problem, Problem::PassphraseMissing); // not for a passphrase
    }
    // Files for a passphrase are not for keys, and every file is new.
    const std::string forPassphrase = sigilo::protect::ProtectBytes("hola", "clave", false, 10);
    const Outcome o = ReadAll([&] { return sigilo::protect::Reader(SourceOf(forPassphrase), outsider); });
    EXPECT_EQ(o.problem, Problem::PassphraseMissing);
    EXPECT_NE(ProtectBytesFor("igual", recipients), ProtectBytesFor("igual", recipients));
    EXPECT_THROW((void)ProtectBytesFor("x", {}), std::invalid_argument);
}

TEST(Age, ADocumentOnlyForKindsSigiloDoesNotReadNamesThem)
{
    using namespace sigilo::protect;
    // A header of SSH and post-quantum stanzas, then the payload.
    std::string file = Header::Write({{"ssh-ed25519 Zm9v YmFy", std::string(32, 'x')},
                                      {"mlkem768x25519 Zm9v", std::string(32, 'y')},
                                      {"ssh-ed25519 YmF6 cXV4", std::string(32, 'z')}},
                                     test::TestFileKey());
    StreamSealer payload(test::TestFileKey(), [&file](std::string_view b) { file += b; });
    payload.Write("hola");
    payload.Finish();
    EXPECT_EQ(ProtectionOf(file), Protection::Recipients);
    try {
        (void)UnprotectBytesWith(file, {X25519Identity::Generate()});
        ADD_FAILURE() << "opened";
    } catch (const AgeError& e) {
        EXPECT_EQ(e.Which(), Problem::NoMatch);
        EXPECT_EQ(e.OtherKinds(), "claves SSH (ssh-ed25519), claves poscuánticas (mlkem768x25519)");
        EXPECT_EQ(std::string(e.what()), "Este documento no está protegido para ninguna de sus claves: es para claves "
                                         "SSH (ssh-ed25519), claves poscuánticas (mlkem768x25519), que Sigilo aún "
                                         "no admite");
    }
    // With an X25519 stanza among them, it is simply not for these keys.
    const std::string mixed = ProtectBytesFor("hola", {X25519Identity::Generate().Recipient()});
    try {
        (void)UnprotectBytesWith(mixed, {X25519Identity::Generate()});
        ADD_FAILURE() << "opened";
    } catch (const AgeError& e) {
        EXPECT_EQ(e.Which(), Problem::NoMatch);
        EXPECT_EQ(e.OtherKinds(), "");
        EXPECT_EQ(std::string(e.what()), "Este documento no está protegido para ninguna de sus claves");
    }
}
