#include "protect/AgeHeader.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace sigilo::protect;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::SourceOf;
using sigilo::protect::test::TestFileKey;

namespace {

std::optional<Problem> ProblemReading(const std::string& text)
{
    try {
        ByteReader in(SourceOf(text));
        (void)ReadHeader(in);
        return std::nullopt;
    } catch (const AgeError& e) {
        return e.Which();
    }
}

} // namespace

TEST(AgeHeader, WrittenStanzasReadBackWithTheirMac)
{
    std::vector<Stanza> stanzas;
    for (const std::size_t size : {0u, 1u, 47u, 48u, 49u, 96u, 100u})
        stanzas.push_back({"tipo-" + std::to_string(size) + " a B c", RandomBytes(size)});
    const std::string text = WriteHeader(stanzas, TestFileKey());
    EXPECT_EQ(text.rfind("age-encryption.org/v1\n-> tipo-0 a B c\n\n-> tipo-1 a B c\n", 0), 0u);
    // A body of 48 bytes fills one line of 64 and ends with an empty line.
    EXPECT_NE(text.find("-> tipo-48 a B c\n" + Base64(stanzas[3].body, false) + "\n\n"), std::string::npos);

    const std::string file = text + "rest";
    ByteReader in(SourceOf(file));
    const Header h = ReadHeader(in);
    ASSERT_EQ(h.stanzas.size(), stanzas.size());
    for (std::size_t i = 0; i < stanzas.size(); ++i) {
        EXPECT_EQ(h.stanzas[i].line, stanzas[i].line);
        EXPECT_EQ(h.stanzas[i].body, stanzas[i].body);
    }
    EXPECT_EQ(h.stanzas[2].Type(), "tipo-47");
    EXPECT_EQ(h.stanzas[2].ArgCount(), 3u);
    EXPECT_EQ(h.stanzas[2].Arg(2), "B");
    EXPECT_EQ(h.stanzas[2].Arg(4), "");
    EXPECT_EQ(h.macInput, text.substr(0, text.rfind("---") + 3));
    EXPECT_NO_THROW(CheckMac(h, TestFileKey()));
    EXPECT_EQ(in.Peek(4), "rest"); // the reader stops after the MAC line

    const SecureBytes otherKey = SecureBytes::Copy("YELLOW SUBMARINF");
    try {
        CheckMac(h, otherKey);
        ADD_FAILURE() << "another key's MAC was taken";
    } catch (const AgeError& e) {
        EXPECT_EQ(e.Which(), Problem::Damaged);
    }
}

TEST(AgeHeader, RefusesHeadersThatDoNotParse)
{
    const std::string mac = " " + std::string(43, 'A');
    const std::string v = "age-encryption.org/v1\n";
    const struct {
        const char* name;
        std::string text;
        Problem problem;
    } cases[] = {
        {"plain text", "hola\n", Problem::NotAge},
        {"another version", "age-encryption.org/v2\n-> x\n\n---" + mac + "\n", Problem::NotAge},
        {"no line end", "age-encryption.org/v1", Problem::NotAge},
        {"no stanza", v + "---" + mac + "\n", Problem::Damaged},
        {"cut after a stanza", v + "-> x\n\n", Problem::Damaged},
        {"no body", v + "-> x\n---" + mac + "\n", Problem::Damaged},
        {"a body line too long", v + "-> x\n" + std::string(68, 'A') + "\n---" + mac + "\n", Problem::Damaged},
        {"an empty argument", v + "-> x  y\n\n---" + mac + "\n", Problem::Damaged},
        {"a MAC too short", v + "-> x\n\n--- AAAA\n", Problem::Damaged},
        {"a MAC without its space", v + "-> x\n\n---" + mac.substr(1) + "A\n", Problem::Damaged},
        {"an scrypt stanza with another", v + "-> scrypt a 10\n\n-> x\n\n---" + mac + "\n", Problem::Damaged},
        {"another with an scrypt stanza", v + "-> x\n\n-> scrypt a 10\n\n---" + mac + "\n", Problem::Damaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemReading(c.text), c.problem) << c.name;
    EXPECT_EQ(ProblemReading(v + "-> x\n\n-> y\n\n---" + mac + "\n"), std::nullopt);
    EXPECT_EQ(ProblemReading(v + "-> scrypt a 10\n\n---" + mac + "\n"), std::nullopt);
}
