#include "document/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using sigilo::utf8::Checker;
using sigilo::utf8::NotUtf8;
using sigilo::utf8::Place;
using sigilo::utf8::UnheldCharacter;

namespace {

std::string S(const char* s, std::size_t n) { return {s, n}; }

struct Faulty {
    std::string file;
    Place place;
    unsigned char byte;   // the byte named, for bytes that are not UTF-8
    char32_t character;   // else the character not held
};

void PrintTo(const Faulty& f, std::ostream* os) { *os << testing::PrintToString(f.file); }

// The fault a checker finds in file given in pieces of piece bytes, thrown.
void CheckInPieces(const std::string& file, std::size_t piece)
{
    Checker check("doc.txt");
    for (std::size_t at = 0; at < file.size(); at += piece)
        check.Add(std::string_view(file).substr(at, piece));
    check.Finish();
    check.ThrowFault();
}

} // namespace

class Utf8Faults : public testing::TestWithParam<Faulty> {};

TEST_P(Utf8Faults, AreFoundWhereverThePiecesEnd)
{
    const Faulty& f = GetParam();
    EXPECT_EQ(sigilo::utf8::FirstFault(f.file), f.place.byte - 1);
    EXPECT_FALSE(sigilo::utf8::LooksLikeUtf8(f.file));
    for (std::size_t piece = 1; piece <= f.file.size(); ++piece) {
        SCOPED_TRACE(piece);
        try {
            CheckInPieces(f.file, piece);
            ADD_FAILURE() << "no fault found";
        } catch (const NotUtf8& e) {
            EXPECT_EQ(f.character, 0u);
            EXPECT_EQ(e.Where(), f.place);
            EXPECT_EQ(e.Byte(), f.byte);
            EXPECT_EQ(e.File(), "doc.txt");
        } catch (const UnheldCharacter& e) {
            EXPECT_NE(f.character, 0u);
            EXPECT_EQ(e.Where(), f.place);
            EXPECT_EQ(e.Character(), f.character);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Faults,
    testing::Values(
        // A lead byte without what it needs, and a continuation byte alone.
        Faulty{"\xc3(", {1, 1, 1}, 0xC3, 0}, Faulty{"ab\ncd\xff", {6, 2, 3}, 0xFF, 0},
        Faulty{"\x80", {1, 1, 1}, 0x80, 0},
        // Cut short by the end of the file: the place of its first byte.
        Faulty{"a\xc3\xb1o\xe2\x82", {5, 1, 4}, 0xE2, 0}, Faulty{"\xf0\x9f\x98", {1, 1, 1}, 0xF0, 0},
        // Overlong forms, a surrogate, past U+10FFFF, bytes never used.
        Faulty{"\xc0\x80", {1, 1, 1}, 0xC0, 0}, Faulty{"\xe0\x9f\xbf", {1, 1, 1}, 0xE0, 0},
        Faulty{"\xf0\x8f\xbf\xbf", {1, 1, 1}, 0xF0, 0}, Faulty{"x\xed\xa0\x80", {2, 1, 2}, 0xED, 0},
        Faulty{"\xf4\x90\x80\x80", {1, 1, 1}, 0xF4, 0}, Faulty{"\xf5\x80\x80\x80", {1, 1, 1}, 0xF5, 0},
        Faulty{"\xfe", {1, 1, 1}, 0xFE, 0},
        // The column counts characters, not bytes, and not a BOM.
        Faulty{"\xef\xbb\xbfx\xc0\x80", {5, 1, 2}, 0xC0, 0}, Faulty{"\xc3\xb1\xf0\x9f\x98\x80\xff", {7, 1, 3}, 0xFF, 0},
        // Lines end as the file form ends them: CR LF, lone LF, lone CR.
        Faulty{"a\r\nb\nc\rd\x80", {9, 4, 2}, 0x80, 0}, Faulty{"\r\r\n\n\xff", {5, 4, 1}, 0xFF, 0},
        // An escape is two characters of the file.
        Faulty{S("x\0@\xff", 4), {4, 1, 4}, 0xFF, 0},
        // A line longer than a piece, and a fault past sixteen ASCII bytes.
        Faulty{std::string(40, 'a') + "\n" + std::string(20, 'b') + "\xe2\x82\x41", {62, 2, 21}, 0xE2, 0},
        // Characters a UTF-8 document cannot hold as they are.
        Faulty{"a\xe2\x90\x80", {2, 1, 2}, 0, U'\u2400'}, Faulty{"\n\n\xc3\xb1\xe2\x90\xa1", {5, 3, 2}, 0, U'\u2421'},
        Faulty{"\xe2\x80\xa8", {1, 1, 1}, 0, U'\u2028'}, Faulty{"ok\xe2\x80\xa9", {3, 1, 3}, 0, U'\u2029'}));

TEST(Utf8, FaultsSayWhereInSpanish)
{
    EXPECT_EQ(NotUtf8("doc.txt", {17, 2, 5}, 0xC3).what(),
              std::string("doc.txt: no es texto UTF-8 válido: falla en el byte 17 (0xC3), línea 2, columna 5"));
    EXPECT_EQ(UnheldCharacter("", {2, 1, 2}, U'\u2400').Cause(),
              "no se puede abrir como UTF-8: tiene «\u2400» (U+2400) en la línea 1, columna 2, el carácter con que "
              "Sigilo muestra el byte 0x00, y no lo guardaría igual");
    EXPECT_EQ(UnheldCharacter("", {1, 4, 9}, U'\u2028').Cause(),
              "no se puede abrir como UTF-8: tiene U+2028 en la línea 4, columna 9, que el editor tomaría por un "
              "salto de línea");
}

TEST(Utf8, WellFormedFilesHaveNoFault)
{
    const std::string files[] = {
        "",
        "ASCII sin más\r\n",
        "\xef\xbb\xbf",
        "a\xc3\xb1o \xe2\x82\xac \xf0\x9f\x98\x80\n",
        // The first and last of each length, noncharacters, C1 controls.
        "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
        "\xc2\x85\xc2\x81",
        // Raw controls and escapes are characters too (shown as pictures).
        S("\x1b[0m\x0c\0@\0J\x7f", 10),
        // Pictures Sigilo does not use: tab's and the space's.
        "\xe2\x90\x89\xe2\x90\xa0",
    };
    for (const auto& file : files) {
        EXPECT_EQ(sigilo::utf8::FirstFault(file), std::string_view::npos) << testing::PrintToString(file);
        for (std::size_t piece = 1; piece <= std::max<std::size_t>(file.size(), 1); ++piece)
            EXPECT_NO_THROW(CheckInPieces(file, piece)) << testing::PrintToString(file) << " " << piece;
    }
}

TEST(Utf8, TheHintNeedsACharacterOfSeveralBytes)
{
    const std::string ascii(100, 'a');
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {ascii, false},
        {"a\xc3\xb1o", true},     // "año" in UTF-8
        {"a\xf1o", false},        // and in Windows-1252
        {"\xef\xbb\xbf", true},   // a BOM alone
        {ascii + "\xc3\xb1", true},
        {"\xc3\xb1" + ascii + "\xff", false},
        {"\xe2\x90\x80 \xc3\xb1", false}, // would be refused
        {S("\0@\xc3\xb1", 4), true},
    };
    for (const auto& [bytes, hint] : cases)
        EXPECT_EQ(sigilo::utf8::LooksLikeUtf8(bytes), hint) << testing::PrintToString(bytes);
}

TEST(Utf8, CharacterNames)
{
    const std::pair<char32_t, std::string> cases[] = {
        {U'\xf1', "«ñ» (U+00F1)"},
        {U'\u2713', "«\u2713» (U+2713)"},
        {U'\U0001F600', "«\U0001F600» (U+1F600)"},
        // Nothing that would not show, or would turn the text around it.
        {U'\x01', "U+0001"},
        {U'\x85', "U+0085"},
        {U'\u2028', "U+2028"},
        {U'\u202e', "U+202E"},
        {U'\u2067', "U+2067"},
        {0xD83D, "U+D83D"},
    };
    for (const auto& [ch, name] : cases)
        EXPECT_EQ(sigilo::utf8::CharacterName(ch), name) << static_cast<unsigned>(ch);
}

TEST(Utf8, EncodesAndDecodesEveryLength)
{
    for (const char32_t ch : {U'\0', U'\x7f', U'\x80', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000', U'\U0010FFFF'}) {
        std::string bytes;
        sigilo::utf8::Append(ch, bytes);
        const auto d = sigilo::utf8::DecodeAt(bytes, 0);
        EXPECT_EQ(d.ch, ch);
        EXPECT_EQ(d.length, bytes.size());
        EXPECT_EQ(sigilo::utf8::FirstFault(bytes), std::string_view::npos) << static_cast<unsigned>(ch);
    }
    const auto bad = sigilo::utf8::DecodeAt("\xe2\x82", 0);
    EXPECT_EQ(bad.ch, U'\ufffd');
    EXPECT_EQ(bad.length, 1u);
}
