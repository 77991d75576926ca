/*
 * Tests Bech32 decoding and encoding in three ways: the standard's valid strings both ways, round
 * trips of random 32-byte keys under the age recipient and secret-key prefixes, and a table of
 * broken strings, each paired with the KeyProblem the decoder must report. ProblemDecoding turns a
 * KeyError into its problem and a success into nothing, so each case is one EXPECT_EQ.
 */
#include "protect/Bech32.h"

#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::Unhex;

namespace {

std::optional<KeyProblem> ProblemDecoding(const std::string& text, const std::string& prefix)
{
    // Only KeyError is caught; any other exception propagates and fails the test.
    try {
        (void)Bech32Decode(text, prefix);
        return std::nullopt;
    } catch (const KeyError& e) {
        return e.Which();
    }
}

} // namespace

TEST(Bech32, ReadsBip173sValidStrings)
{
    const struct {
        const char* text;
        const char* prefix;
        const char* hex;
    } cases[] = {
        {"A12UEL5L", "a", ""},
        {"a12uel5l", "a", ""},
        {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", "abcdef", "00443214c74254b635cf84653a56d7c675be77df"},
        {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", "split",
         "c5f38b70305f519bf66d85fb6cf03058f3dde463ecd7918f2dc743918f2d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bech32Decode(c.text, c.prefix).View(), Unhex(c.hex)) << c.text;
        // The last argument asks for uppercase output. It is set when the expected text starts
        // with 'A', so the encoding must match the text case for case.
        EXPECT_EQ(Bech32Encode(c.prefix, Unhex(c.hex), c.text[0] == 'A').View(), c.text) << c.text;
    }
}

TEST(Bech32, RoundTripsKeysInEitherCase)
{
    for (int i = 0; i < 20; ++i) {
        const std::string key = RandomBytes(32);
        const SecureBytes recipient = Bech32Encode("age", key, false);
        // 3 prefix characters, the separator, 52 five-bit values for 256 bits and 6 checksum
        // characters make 62. The 15-character secret-key prefix gives 74 the same way.
        EXPECT_EQ(recipient.Size(), 62u);
        EXPECT_EQ(recipient.View().rfind("age1", 0), 0u);
        EXPECT_EQ(Bech32Decode(recipient.View(), "age").View(), key);
        const SecureBytes identity = Bech32Encode("AGE-SECRET-KEY-", key, true);
        EXPECT_EQ(identity.Size(), 74u);
        EXPECT_EQ(identity.View().rfind("AGE-SECRET-KEY-1", 0), 0u);
        EXPECT_EQ(Bech32Decode(identity.View(), "AGE-SECRET-KEY-").View(), key);
        // Either case is the same text, but not both in one.
        std::string lower(identity.View());
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Lowercasing the whole identity keeps it in one case, so it decodes to the same key even
        // against the uppercase prefix.
        EXPECT_EQ(Bech32Decode(lower, "AGE-SECRET-KEY-").View(), key);
    }
}

TEST(Bech32, RefusesBrokenStringsAndSaysWhy)
{
    const std::string good(Bech32Encode("age", RandomBytes(32), false).View());
    const auto with = [&](std::size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    // Index 10 falls in the data part, after "age1" and before the six checksum characters. The
    // replacement always differs from the character there.
    const char changed = good[10] == 'q' ? 'p' : 'q';
    // The first non-digit after "age1" is a letter, which the one-uppercase-letter case needs.
    const std::size_t letter = good.find_first_not_of("0123456789", 4);
    // Strings one character shorter or longer still report Checksum, while the too-short checksum
    // and over-90 strings report Length. MixedCase comes from a single letter changed to
    // uppercase.
    const struct {
        const char* name;
        std::string text;
        std::string prefix;
        KeyProblem problem;
    } cases[] = {
        // BIP 173's invalid strings.
        {"a space in the prefix", " 1nwldj5", " ", KeyProblem::Character},
        {"DEL in the prefix",
         "\x7f"
         "1axkwrx",
         "\x7f", KeyProblem::Character},
        {"over 90 characters",
         "an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx",
         "an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio", KeyProblem::Length},
        {"no separator", "pzry9x0s0muk", "pzry9x0s0muk", KeyProblem::Prefix},
        {"an empty prefix", "1pzry9x0s0muk", "", KeyProblem::Prefix},
        {"b is not in the set", "x1b4n0q5v", "x", KeyProblem::Character},
        {"a checksum too short", "li1dgmt3", "li", KeyProblem::Length},
        {"a byte outside ASCII", "de1lg7wt\xff", "de", KeyProblem::Character},
        {"the checksum of the uppercase prefix", "A1G7SGD8", "a", KeyProblem::Checksum},
        // Padding that is not zeros, or a whole value too many.
        {"padding bits that are not zero", "age1rpdprdyv", "age", KeyProblem::Length},
        {"a value too many", "age1rqqzksp2j", "age", KeyProblem::Length},
        // A recipient, changed.
        {"one character changed", with(10, changed), "age", KeyProblem::Checksum},
        {"one character missing", good.substr(0, 10) + good.substr(11), "age", KeyProblem::Checksum},
        {"one character more", good.substr(0, 10) + "q" + good.substr(10), "age", KeyProblem::Checksum},
        {"one uppercase letter", with(letter, static_cast<char>(good[letter] - 'a' + 'A')), "age",
         KeyProblem::MixedCase},
        {"another prefix", "agf" + good.substr(3), "age", KeyProblem::Prefix},
        {"the i that is not in the set", with(10, 'i'), "age", KeyProblem::Character},
        {"the o that is not in the set", with(10, 'o'), "age", KeyProblem::Character},
        {"a space inside", with(10, ' '), "age", KeyProblem::Character},
    };
    // Success here shows that a one-byte payload with zero padding is accepted, so the padding
    // cases fail on their padding bits.
    EXPECT_EQ(Bech32Decode("age1rqshhce7", "age").View(), "\x18"); // the same with zero padding
    for (const auto& c : cases)
        EXPECT_EQ(ProblemDecoding(c.text, c.prefix), c.problem) << c.name;
}
