/*
 * Checks the armor writer and reader against each other. Armored feeds bytes to an ArmorWriter in
 * 37-byte pieces and collects the text it gives. Decode reads text back through Unarmored over a
 * ByteReader, keeping the bytes read so far and the Problem of any AgeError thrown. The cases
 * cover line lengths, the BEGIN and END lines, refusal of loose armor, non-armor text passing
 * through as it is, and how much white space is taken around the block.
 */
#include "protect/AgeArmor.h"

#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::SourceOf;

namespace {

std::string Armored(const std::string& bytes)
{
    std::string text;
    // The sink appends each piece the writer hands it to text. Finish comes after the last Write
    // so that the rest of the text, down to the END line the tests look for, reaches the sink.
    ArmorWriter w([&text](std::string_view b) { text += b; });
    // In uneven pieces, so that lines are cut across writes.
    for (std::size_t at = 0; at < bytes.size(); at += 37)
        w.Write(std::string_view(bytes).substr(at, 37));
    w.Finish();
    return text;
}

// The bytes inside the armor, or the problem reading it.
struct Decoded {
    std::string bytes;
    std::optional<Problem> problem;
};

Decoded Decode(const std::string& text)
{
    Decoded d;
    try {
        auto in = Unarmored(std::make_shared<ByteReader>(SourceOf(text)));
        // Each pass copies what Peek shows and skips no more than Want allows, until AtEnd. If an
        // AgeError is thrown partway, d keeps the bytes gathered before it.
        while (!in->AtEnd()) {
            d.bytes += in->Peek(1000);
            in->Skip(std::min<std::size_t>(1000, in->Want(1000)));
        }
    } catch (const AgeError& e) {
        d.problem = e.Which();
    }
    return d;
}

} // namespace

TEST(AgeArmor, WritesStrictLinesThatReadBack)
{
    for (const std::size_t size : {0u, 1u, 47u, 48u, 49u, 96u, 1000u}) {
        const std::string bytes = RandomBytes(size);
        const std::string text = Armored(bytes);
        EXPECT_TRUE(StartsArmored(text));
        EXPECT_EQ(text.rfind("-----BEGIN AGE ENCRYPTED FILE-----\n", 0), 0u);
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        std::size_t base64Lines = 0;
        for (; std::getline(lines, line) && line.rfind("-----", 0) != 0; ++base64Lines)
            EXPECT_LE(line.size(), 64u) << size;
        EXPECT_EQ(line, "-----END AGE ENCRYPTED FILE-----") << size;
        // Each full line is 64 base64 letters, which hold 48 bytes. So 100 bytes need (100 + 47) /
        // 48 = 3 lines, and an empty input gives none between BEGIN and END.
        EXPECT_EQ(base64Lines, (size + 47) / 48) << size;
        const Decoded d = Decode(text);
        EXPECT_FALSE(d.problem.has_value()) << size;
        EXPECT_EQ(d.bytes, bytes) << size;
    }
}

TEST(AgeArmor, KnowsAnArmorByItsBeginLineAfterWhiteSpace)
{
    EXPECT_TRUE(StartsArmored("-----BEGIN AGE ENCRYPTED FILE-----"));
    EXPECT_TRUE(StartsArmored(" \t\r\n-----BEGIN AGE ENCRYPTED FILE-----\r\n"));
    EXPECT_FALSE(StartsArmored("x-----BEGIN AGE ENCRYPTED FILE-----"));
    EXPECT_FALSE(StartsArmored("-----BEGIN PGP MESSAGE-----"));
    EXPECT_FALSE(StartsArmored("-----BEGIN AGE ENCRYPTED"));
    EXPECT_FALSE(StartsArmored(""));
    // Binary bytes go through unchanged.
    EXPECT_EQ(Decode("age-encryption.org/v1\n").bytes, "age-encryption.org/v1\n");
}

TEST(AgeArmor, RefusesWhatIsNotStrictArmor)
{
    const std::string good = Armored(RandomBytes(100)); // lines of 64, 64, 8 letters
    // firstLine is the offset just past the BEGIN line, where each case inserts text or replaces
    // the first letter of the first base64 line.
    const std::size_t firstLine = good.find('\n') + 1;
    const struct {
        const char* name;
        std::string text;
        Problem problem;
    } cases[] = {
        {"garbage after the END line", good + "x", Problem::Damaged},
        {"no END line", good.substr(0, good.rfind("-----END")), Problem::Damaged},
        {"a short line before a full one", good.substr(0, firstLine) + "AAAA\n" + good.substr(firstLine),
         Problem::Damaged},
        {"a letter outside base64", good.substr(0, firstLine) + "*" + good.substr(firstLine + 1), Problem::Damaged},
        {"a header line", good.substr(0, firstLine) + "Comment: x\n" + good.substr(firstLine), Problem::Damaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.text).problem, c.problem) << c.name;
    // A BEGIN line with more after it is no armor at all: read as it is.
    const std::string more = "-----BEGIN AGE ENCRYPTED FILE-----x\n" + good.substr(firstLine);
    // Because StartsArmored refuses this text, Decode hands it back byte for byte instead of
    // reporting it as damaged.
    EXPECT_FALSE(StartsArmored(more));
    EXPECT_EQ(Decode(more).bytes, more);
    // White space around the block and CR LF line ends are taken.
    std::string crlf;
    for (const char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Blank lines before the block, CR LF endings on every line, and spaces with an LF after it
    // must all be read without a Problem.
    EXPECT_FALSE(Decode("\n  \r\n" + crlf + " \n").problem.has_value());
}

// White space around the armor as age takes it: whole lines of it before the
// BEGIN line, up to 1024 bytes (a line counted without its CR, with its LF),
// and less than 1024 bytes after the END line.
TEST(AgeArmor, TakesAsMuchWhiteSpaceAsAge)
{
    const std::string bytes = RandomBytes(100);
    const std::string good = Armored(bytes);
    const struct {
        const char* name;
        std::string text;
        bool armored; // taken for an armor, and read
    } cases[] = {
        {"1024 bytes of empty lines", std::string(1024, '\n') + good, true},
        {"1025 bytes of empty lines", std::string(1025, '\n') + good, false},
        {"1024 bytes of lines of spaces", std::string(1023, ' ') + "\n" + good, true},
        {"1025 bytes of lines of spaces", std::string(1024, ' ') + "\n" + good, false},
        {"1024 CR LF lines", [] {
             std::string t;
             for (int i = 0; i < 1024; ++i)
                 t += "\r\n";
             return t;
         }() + good, true},
        {"a tab and a form feed", "\t\f\v\n" + good, true},
        {"spaces before BEGIN on its line", "  " + good, false},
        {"1023 bytes of white space after", good + std::string(1023, ' '), true},
    };
    // Every case is checked both ways: StartsArmored must agree with armored, and Decode must
    // return the original 100 bytes only when the text is taken as armor.
    for (const auto& c : cases) {
        EXPECT_EQ(StartsArmored(c.text), c.armored) << c.name;
        const Decoded d = Decode(c.text);
        if (c.armored) {
            EXPECT_FALSE(d.problem.has_value()) << c.name;
            EXPECT_EQ(d.bytes, bytes) << c.name;
        } else {
            // Text not taken for armor passes through whole, so its bytes cannot equal the random
            // payload alone.
            EXPECT_NE(d.bytes, bytes) << c.name;
        }
    }
    // After END, 1024 bytes of spaces is one too many and is refused as Damaged. A non-white byte
    // after allowed white space is refused as well.
    EXPECT_EQ(Decode(good + std::string(1024, ' ')).problem, Problem::Damaged);
    EXPECT_EQ(Decode(good + std::string(1000, '\n') + "x").problem, Problem::Damaged);
}
