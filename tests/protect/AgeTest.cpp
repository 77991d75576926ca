// The front (Age.h) against the public test vectors, and its round trips and
// failures.
#include "protect/Age.h"

#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using sigilo::protect::AgeError;
using sigilo::protect::Problem;
using namespace sigilo::protect::test;

namespace {

void ExpectAsVectorSays(const Vector& v, const Outcome& o, bool byPassphrase)
{
    const std::string expect = v.Key("expect");
    SCOPED_TRACE(v.name + " expects " + expect + (v.Key("comment").empty() ? "" : " (" + v.Key("comment") + ")"));
    if (expect == "success") {
        ASSERT_FALSE(o.problem.has_value()) << static_cast<int>(*o.problem);
        EXPECT_EQ(Sha256Hex(o.released), v.Key("payload"));
    } else if (expect == "no match") {
        if (byPassphrase) {
            ASSERT_TRUE(o.problem.has_value());
            EXPECT_TRUE(*o.problem == Problem::WrongPassphrase || *o.problem == Problem::PassphraseMissing);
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
        ExpectAsVectorSays(v, Open(v.file, v.Key("passphrase")), true);
    }
    EXPECT_EQ(seen, 26);
}

TEST(AgeVectors, WithTheFileKeyTheMacAndPayloadGiveTheirResult)
{
    int seen = 0;
    for (const auto& v : LoadVectors()) {
        const std::string& n = v.name;
        // Header failures of X25519 and ML-KEM stanzas are those recipients'
        // own rules, which a passphrase reader does not apply.
        if (v.Key("expect") == "header failure" &&
            (n.rfind("x25519", 0) == 0 || n.rfind("hybrid", 0) == 0 || n.rfind("scrypt", 0) == 0))
            continue;
        ++seen;
        const Outcome o =
            ReadAll([&] { return sigilo::protect::Reader::WithFileKey(SourceOf(v.file), Unhex(v.Key("file key"))); });
        ExpectAsVectorSays(v, o, false);
    }
    EXPECT_GT(seen, 100);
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
        {"an armored one after white space", "\r\n \t" + armored, Protection::Passphrase},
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
