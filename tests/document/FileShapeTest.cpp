// Files opened as UTF-8 or as Windows-1252 and saved unchanged, and the
// shape that goes with them.
#include "document/FileForm.h"
#include "document/FileShape.h"
#include "document/Utf8.h"
#include "tests/support/DocumentSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using sigilo::Encoding;
using sigilo::FileShape;
using sigilo::LineEnd;
using sigilo::support::OpenText;
using sigilo::support::SaveText;

namespace {

std::string S(const char* s, std::size_t n) { return {s, n}; }

struct TextFile {
    const char* name;
    std::string bytes;
    FileShape utf8; // its shape opened as UTF-8
    std::vector<std::u16string> lines;
};

void PrintTo(const TextFile& f, std::ostream* os) { *os << f.name; }

const FileShape kCrLf{Encoding::Utf8, false, LineEnd::CrLf};
const FileShape kLf{Encoding::Utf8, false, LineEnd::Lf};
const FileShape kBomCrLf{Encoding::Utf8, true, LineEnd::CrLf};
const FileShape kBomLf{Encoding::Utf8, true, LineEnd::Lf};

// UTF-8 files that come back byte for byte, with the lines a UTF-8
// document shows for them.
const TextFile kUtf8Files[] = {
    {"spanish_crlf",
     "El a\xc3\xb1o pasado, se\xc3\xb1or Mu\xc3\xb1oz: \xc2\xbfqu\xc3\xa9 tal? \xc2\xa1Ol\xc3\xa9!\r\nAdi\xc3\xb3s\r\n",
     kCrLf,
     {u"El año pasado, señor Muñoz: ¿qué tal? ¡Olé!", u"Adiós", u""}},
    {"spanish_lf", "Cig\xc3\xbc" "e\xc3\xb1" "a\nping\xc3\xbcino", kLf, {u"Cigüeña", u"pingüino"}},
    {"emoji", "Hola \xf0\x9f\x98\x80 y \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\n\n", kLf, {u"Hola 😀 y 👍🏽", u"", u""}},
    {"bom_crlf", "\xef\xbb\xbf" "con BOM\r\n\xc3\xb1", kBomCrLf, {u"con BOM", u"ñ"}},
    {"bom_lf", "\xef\xbb\xbfuno\ndos\n", kBomLf, {u"uno", u"dos", u""}},
    {"bom_only", "\xef\xbb\xbf", {Encoding::Utf8, true, LineEnd::CrLf}, {u""}},
    {"empty", "", kCrLf, {u""}},
    {"one_line", "sin salto", kCrLf, {u"sin salto"}},
    // Windows-1252's own characters, its five unassigned bytes' and other C1
    // controls, a BOM that is not the first character.
    {"cp1252", "\xe2\x82\xac\xe2\x80\x9a\xc5\x93\xe2\x84\xa2\xc5\xb8 \xc2\x81\xc2\x9d\xc2\x85 \xef\xbb\xbf", kCrLf,
     {u"€‚œ™Ÿ \u0081\u009d\u0085 \ufeff"}},
    // Control bytes show as their pictures, escapes as today's.
    {"controls", S("\x1b[0m\tx\x0c\x7f\0@\0J\0M\r\n", 16), kCrLf,
     {u"\u241b[0m\tx\u240c\u2421\u2400\u240a\u240d", u""}},
    // Characters past the BMP, the last ones, and noncharacters.
    {"far", "\xf4\x8f\xbf\xbf\xef\xbf\xbf\xf0\x90\x80\x80\n", kLf, {u"\U0010FFFF\uffff\U00010000", u""}},
    // Pictures Sigilo shows no byte with are characters like any other.
    {"unused_pictures", "\xe2\x90\x89\xe2\x90\xa0", kCrLf, {u"\u2409\u2420"}},
};

} // namespace

class Utf8Files : public testing::TestWithParam<TextFile> {};

TEST_P(Utf8Files, OpenAsUtf8AndSaveUnchanged)
{
    const TextFile& f = GetParam();
    const auto d = OpenText(f.bytes, Encoding::Utf8);
    EXPECT_EQ(d.shape, f.utf8);
    EXPECT_EQ(d.lines, f.lines);
    EXPECT_EQ(SaveText(d), f.bytes);
}

TEST_P(Utf8Files, OpenAsWindows1252AsTodayAndHint)
{
    const TextFile& f = GetParam();
    const auto d = OpenText(f.bytes, Encoding::Windows1252);
    EXPECT_FALSE(d.shape.bom);
    EXPECT_EQ(d.shape.encoding, Encoding::Windows1252);
    // Every byte its own character; saved with CR LF, whatever the file had.
    std::vector<std::u16string> today;
    for (const auto& line : sigilo::support::ParseDocument(f.bytes))
        today.push_back(sigilo::support::DecodeLine(line));
    EXPECT_EQ(d.lines, today);
    EXPECT_EQ(SaveText(d), sigilo::support::SerializeDocument(sigilo::support::ParseDocument(f.bytes)));
    const bool multiByte =
        std::any_of(f.bytes.begin(), f.bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(sigilo::utf8::LooksLikeUtf8(f.bytes), multiByte);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Files, testing::ValuesIn(kUtf8Files),
                         [](const testing::TestParamInfo<TextFile>& p) { return std::string(p.param.name); });

TEST(FileShape, NotUtf8KeepsNothingOpen)
{
    // A file that is not UTF-8, and one with a picture Sigilo would save as
    // its byte: refused as UTF-8, opened as Windows-1252 as ever.
    for (const std::string file : {"a\xf1o\r\n", "\xe2\x90\x80"}) {
        EXPECT_THROW((void)OpenText(file, Encoding::Utf8), sigilo::Failure) << file;
        EXPECT_THROW((void)sigilo::ReadShape(file, Encoding::Utf8, "doc.txt"), sigilo::Failure);
        EXPECT_EQ(SaveText(OpenText(file, Encoding::Windows1252)), file);
    }
    try {
        (void)sigilo::ReadShape("uno\r\nd\xf3s", Encoding::Utf8, "doc.txt");
        ADD_FAILURE() << "opened";
    } catch (const sigilo::utf8::NotUtf8& e) {
        EXPECT_EQ(e.File(), "doc.txt");
        EXPECT_EQ(e.Where(), (sigilo::utf8::Place{7, 2, 2}));
    }
}

TEST(FileShape, NoWindows1252FileOpensDifferently)
{
    // Any bytes: no failure, no BOM taken off, and the same bytes written as
    // without a shape.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        std::string file(static_cast<std::size_t>(round % 50), '\0');
        for (char& c : file)
            c = static_cast<char>(round % 3 == 0 ? "\r\n\xef\xbb\xbf"[byte(rng) % 5] : byte(rng));
        const FileShape shape = sigilo::ReadShape(file, Encoding::Windows1252);
        ASSERT_FALSE(shape.bom);
        ASSERT_EQ(sigilo::TextBytes(file, shape), file);
        const auto lines = sigilo::support::ParseDocument(file);
        sigilo::DocumentWriter plain;
        sigilo::DocumentWriter shaped(shape);
        for (const auto& l : lines) {
            plain.AddLine(l);
            shaped.AddLine(l);
        }
        ASSERT_EQ(shaped.Bytes(), plain.Bytes());
    }
}

TEST(FileShape, TheFirstBreakDecidesTheLineEnd)
{
    struct Case {
        std::string file;
        LineEnd end;
    };
    const Case cases[] = {
        {"", LineEnd::CrLf},         {"a", LineEnd::CrLf},       {"a\nb\r\n", LineEnd::Lf},
        {"a\r\nb\n", LineEnd::CrLf}, {"a\rb\n", LineEnd::CrLf},  {"a\r", LineEnd::CrLf},
        {"\n", LineEnd::Lf},         {"\r\n", LineEnd::CrLf},    {S("a\0J\nb", 5), LineEnd::Lf},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sigilo::ReadShape(c.file, Encoding::Utf8).firstEnd, c.end) << testing::PrintToString(c.file);
        // In pieces of every size, CR and LF apart too.
        for (std::size_t piece = 1; piece <= c.file.size(); ++piece) {
            sigilo::FirstLineEnd watch;
            for (std::size_t at = 0; at < c.file.size(); at += piece)
                watch.Add(std::string_view(c.file).substr(at, piece));
            watch.Finish();
            EXPECT_EQ(watch.End().value_or(LineEnd::CrLf), c.end) << testing::PrintToString(c.file) << piece;
        }
    }
    sigilo::FirstLineEnd open;
    open.Add("a\r");
    EXPECT_FALSE(open.End().has_value()) << "a CR whose next byte is not yet read";
    open.Add("\n");
    EXPECT_EQ(open.End(), LineEnd::CrLf);
}

TEST(FileShape, MixedEndsAreWrittenWithTheFirstOne)
{
    const auto lf = OpenText("a\nb\r\nc\rd", Encoding::Utf8);
    EXPECT_EQ(SaveText(lf), "a\nb\nc\nd");
    const auto crlf = OpenText("a\r\nb\nc", Encoding::Utf8);
    EXPECT_EQ(SaveText(crlf), "a\r\nb\r\nc");
    // A lone CR file is written with CR LF, as a Windows-1252 one is.
    EXPECT_EQ(SaveText(OpenText("a\rb\r", Encoding::Utf8)), "a\r\nb\r\n");
}

TEST(FileShape, SavedInTheOtherEncoding)
{
    struct Case {
        FileShape from;
        Encoding to;
        FileShape saved;
        std::string_view lineBreak;
    };
    const FileShape cp1252Lf{Encoding::Windows1252, false, LineEnd::Lf};
    const Case cases[] = {
        {kBomLf, Encoding::Utf8, kBomLf, "\n"},
        {kBomLf, Encoding::Windows1252, cp1252Lf, "\r\n"},
        {cp1252Lf, Encoding::Utf8, kLf, "\n"},
        {FileShape{Encoding::Windows1252, true, LineEnd::CrLf}, Encoding::Utf8, kCrLf, "\r\n"},
        {kCrLf, Encoding::Utf8, kCrLf, "\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.from.SavedAs(c.to), c.saved);
        EXPECT_EQ(sigilo::LineBreak(c.from.SavedAs(c.to)), c.lineBreak);
    }
    EXPECT_EQ(sigilo::EncodingName(Encoding::Utf8), "UTF-8");
    EXPECT_EQ(sigilo::EncodingName(Encoding::Windows1252), "Windows-1252");
    // A Windows-1252 file that went to UTF-8 keeps its LF ends there.
    auto d = OpenText("uno\ndos", Encoding::Windows1252);
    EXPECT_EQ(SaveText(d), "uno\r\ndos");
    d.shape = d.shape.SavedAs(Encoding::Utf8);
    EXPECT_EQ(SaveText(d), "uno\ndos");
}
