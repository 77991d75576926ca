/*
 * Tests the codec between bytes, displayed UTF-16 text and the cipher's Windows-1252 bytes. In
 * Windows-1252 mode each of the 256 bytes maps to its own character, with control bytes other than
 * tab shown as U+24xx pictures, and maps back. In UTF-8 mode text is decoded as it is except
 * controls, which become the same pictures, and encoding refuses raw controls, line separators and
 * lone surrogate halves. The cipher bridge converts UTF-8 lines to Windows-1252 bytes and back,
 * and throws NotInCp1252 with the character, a 1-based line and a column.
 */
#include "document/TextCodec.h"
#include "tests/support/DocumentSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace sigilo::codec;
using sigilo::support::DecodeLine;

TEST(TextCodec, EveryByteHasItsOwnCharacterAndComesBack)
{
    // Collecting every character in a set proves no two bytes share one, and CharToByte must be
    // its exact inverse.
    std::set<char16_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char16_t ch = ByteToChar(static_cast<unsigned char>(b));
        EXPECT_TRUE(seen.insert(ch).second) << "byte " << b << " shares its character";
        const auto back = CharToByte(ch);
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
}

TEST(TextCodec, KnownCharacters)
{
    // Bytes below 0x20 except tab, and 0x7F, show as pictures. The unassigned bytes 0x81, 0x8D,
    // 0x8F, 0x90 and 0x9D keep their own C1 code points, while the others in 0x80–0x9F take their
    // Windows-1252 characters.
    const std::pair<int, char16_t> cases[] = {
        {0x00, 0x2400}, {0x0A, 0x240A}, {0x0D, 0x240D}, {0x1F, 0x241F}, {0x09, 0x0009}, {0x7F, 0x2421}, {0x20, 0x0020},
        {'A', u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xF1, 0x00F1}, {0xFF, 0x00FF},
    };
    for (const auto& [byte, ch] : cases)
        EXPECT_EQ(ByteToChar(static_cast<unsigned char>(byte)), ch) << byte;
}

TEST(TextCodec, RefusesCharactersWithoutAByte)
{
    // Raw controls (other than tab), C1 controls Windows-1252 assigns, and
    // anything beyond it, surrogate halves and U+2420 included.
    for (char32_t ch : {U'\n', U'\r', U'\0', U'\x7f', U'\x80', U'\x9e', U'\u2420', U'\u4e2d', U'\u2028', U'\u2029',
                        U'\xd83d', U'\U0001F600'})
        EXPECT_FALSE(CharToByte(ch).has_value()) << static_cast<unsigned>(ch);

    const std::u16string text = u"ok\u20ac\u4e2d";
    // The result is the index of the first refused unit: "ok€" fills indices 0 to 2, so U+4E2D is
    // at 3. One such character makes EncodeLine fail for the whole line.
    EXPECT_EQ(FindUnencodable(text), 3u);
    EXPECT_FALSE(EncodeLine(text).has_value());
    EXPECT_EQ(FindUnencodable(u"ok\u20ac"), std::u16string_view::npos);
}

TEST(TextCodec, LineWithEveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::u16string shown = DecodeLine(all);
    // One character per byte, and none of them a line break, so a line holding any bytes stays one
    // line and encodes back exactly.
    ASSERT_EQ(shown.size(), all.size());
    EXPECT_EQ(shown.find_first_of(u"\n\r\u2028\u2029"), std::u16string::npos);
    EXPECT_EQ(EncodeLine(shown), all);
}

TEST(TextCodec, Cp1252ProperKeepsControls)
{
    // Cp1252Byte is plain Windows-1252, so 0x01 maps to itself and a picture such as U+2400 has no
    // byte. CharToByte behaves the other way round for controls.
    EXPECT_EQ(Cp1252Byte(U'\x01'), 0x01);
    EXPECT_EQ(Cp1252Byte(U'\u20ac'), 0x80);
    EXPECT_EQ(Cp1252Byte(U'\xf1'), 0xF1);
    EXPECT_FALSE(Cp1252Byte(U'\u2400').has_value());
    EXPECT_FALSE(Cp1252Byte(U'\u03a9').has_value());
}

namespace {

std::u16string DecodeUtf8(std::string_view bytes)
{
    // The buffer is sized with Utf8LineLength, and the check on the returned end pointer proves
    // DecodeUtf8Into wrote exactly that many units.
    std::u16string s(Utf8LineLength(bytes), u'\0');
    EXPECT_EQ(DecodeUtf8Into(bytes, s.data()), s.data() + s.size());
    return s;
}

std::string AllBytes()
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    return all;
}

} // namespace

TEST(TextCodecUtf8, TheCiphersBytesShowTheSameInBothEncodings)
{
    // Any bytes the cipher gives: the same characters as a Windows-1252
    // document shows, saved as UTF-8 and read back the same, and the same
    // bytes again for the cipher.
    const std::string all = AllBytes();
    std::string utf8;
    // Each of the 256 cipher bytes becomes one UTF-8 character, so the result must decode to what
    // a Windows-1252 document shows, and converting it back must give the bytes again.
    CipherBytesToUtf8(all, utf8);
    EXPECT_EQ(DecodeUtf8(utf8), DecodeLine(all));
    EXPECT_EQ(EncodeUtf8Line(DecodeLine(all)), utf8);
    std::string back = utf8;
    // The conversion is done in place. The 0 is the line index, and "doc.txt" is the file named if
    // the conversion throws.
    Utf8ToCipherBytes(back, 0, "doc.txt");
    EXPECT_EQ(back, all);
    EXPECT_EQ(CipherBytes(DecodeLine(all), 0), all);
    // Below 0x80 the two encodings share their bytes.
    EXPECT_EQ(utf8.substr(0, 0x80), all.substr(0, 0x80));
    // The first 0x80 bytes take one byte each, so 0x80 starts at offset 0x80 and takes three
    // bytes, which puts 0x81 at 0x83.
    EXPECT_EQ(utf8.substr(0x80, 3), "\xe2\x82\xac"); // 0x80, the euro sign
    EXPECT_EQ(utf8.substr(0x83, 2), "\xc2\x81");     // 0x81, unassigned
}

TEST(TextCodecUtf8, CharactersAsTheyAreButControls)
{
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"a\xc3\xb1o", u"año"},
        {"\xf0\x9f\x98\x80!", u"\U0001F600!"}, // a surrogate pair
        {std::string("\x1b\x7f\t\x00", 4), u"\u241b\u2421\t\u2400"},
        {"\xc2\x80\xc2\x85", u"\u0080\u0085"},
        {"\xef\xbb\xbf\xe2\x90\x89", u"\ufeff\u2409"},
    };
    // Each case must decode, encode back to the same bytes and have nothing refused. LineLength
    // must equal the decoded length in UTF-16 units.
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(DecodeUtf8(bytes), shown) << testing::PrintToString(bytes);
        EXPECT_EQ(EncodeUtf8Line(shown), bytes);
        EXPECT_EQ(FindUnencodableUtf8(shown), std::u16string_view::npos);
        EXPECT_EQ(LineLength(sigilo::Encoding::Utf8, bytes), shown.size());
    }
    // The emoji is two UTF-16 units as UTF-8 but four characters as Windows-1252, where each byte
    // is its own character.
    EXPECT_EQ(Utf8LineLength("\xf0\x9f\x98\x80"), 2u);
    EXPECT_EQ(LineLength(sigilo::Encoding::Windows1252, "\xf0\x9f\x98\x80"), 4u);
}

TEST(TextCodecUtf8, RefusesWhatStandsForNoBytes)
{
    struct Case {
        std::u16string text;
        std::size_t at;
    };
    // `at` is the index of the first refused unit. In the last case the pair fills indices 0 and
    // 1, so the lone second half is at 2.
    const Case cases[] = {
        {u"ab\x01", 2},
        {std::u16string(u"a\n", 2), 1},
        {u"\u2028", 0},
        {u"x\u2029", 1},
        {std::u16string(1, char16_t{0xD83D}), 0},              // half a pair at the end
        {std::u16string{u'a', char16_t{0xD83D}, u'b'}, 1},     // and before another character
        {std::u16string{char16_t{0xDE00}, u'b'}, 0},           // the second half alone
        {std::u16string(u"\U0001F600") + char16_t{0xDE00}, 2}, // a pair, then half of one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindUnencodableUtf8(c.text), c.at) << testing::PrintToString(c.text);
        EXPECT_FALSE(EncodeUtf8Line(c.text).has_value());
        EXPECT_EQ(FindUnencodable(sigilo::Encoding::Utf8, c.text), c.at);
        EXPECT_FALSE(EncodeLine(sigilo::Encoding::Utf8, c.text).has_value());
    }
    // What skip passes over is not refused.
    EXPECT_EQ(FindUnencodableUtf8(std::u16string(u"a\nb", 3), [](char16_t c) { return c == u'\n'; }),
              std::u16string_view::npos);
    // A Windows-1252 document refuses what a UTF-8 one holds.
    EXPECT_EQ(FindUnencodable(sigilo::Encoding::Windows1252, u"ok\u4e2d"), 2u);
    EXPECT_EQ(FindUnencodable(sigilo::Encoding::Utf8, u"ok\u4e2d"), std::u16string_view::npos);
}

TEST(TextCodecUtf8, WhatAUtf8FileMayHold)
{
    // U+2409 and U+2420 are the only pictures no byte shows, since tab and space stay as
    // themselves. A UTF-8 file may therefore hold those two, but no other picture in
    // U+2400–U+2421.
    for (char32_t ch = 0x2400; ch <= 0x2421; ++ch)
        EXPECT_EQ(Utf8Holds(ch), ch == 0x2409 || ch == 0x2420) << static_cast<unsigned>(ch);
    for (const char32_t ch : {U'\u2028', U'\u2029'})
        EXPECT_FALSE(Utf8Holds(ch));
    for (const char32_t ch : {U'a', U'\x01', U'\x85', U'\xf1', U'\u20ac', U'\ufeff', U'\U0001F600', U'\U0010FFFF'})
        EXPECT_TRUE(Utf8Holds(ch)) << static_cast<unsigned>(ch);
}

TEST(TextCodecUtf8, TheCipherRefusesCharactersOutsideWindows1252)
{
    struct Case {
        std::u16string text;
        char32_t ch;
        std::size_t column;
    };
    // Columns are 1-based and count characters, not UTF-16 units, so an emoji after 'a' is at
    // column 2 and is reported as one code point. A lone half is reported by its own value.
    const Case cases[] = {
        {u"ab\u2713", U'\u2713', 3},
        {u"\U0001F600x", U'\U0001F600', 1},
        {u"a\U0001F600b", U'\U0001F600', 2}, // named whole, not by its halves
        {u"\u20ac\u0080", U'\x80', 2},         // a C1 control Windows-1252 has no byte for
        {std::u16string{u'a', char16_t{0xD83D}}, 0xD83D, 2},
    };
    for (const auto& c : cases) {
        try {
            (void)CipherBytes(c.text, 4);
            ADD_FAILURE() << "took " << testing::PrintToString(c.text);
        } catch (const NotInCp1252& e) {
            EXPECT_EQ(e.Character(), c.ch);
            EXPECT_EQ(e.Line(), 5u);
            EXPECT_EQ(e.Column(), c.column);
            EXPECT_EQ(e.File(), "");
        }
        const auto bytes = EncodeUtf8Line(c.text);
        // A lone half cannot be written as UTF-8, so for that case only the CipherBytes path is
        // checked.
        if (!bytes)
            continue; // half a pair: never in a UTF-8 file
        std::string line = *bytes;
        try {
            Utf8ToCipherBytes(line, 4, "doc.txt");
            ADD_FAILURE() << "took " << testing::PrintToString(*bytes);
        } catch (const NotInCp1252& e) {
            EXPECT_EQ(e.Character(), c.ch);
            EXPECT_EQ(e.Line(), 5u);
            EXPECT_EQ(e.Column(), c.column);
            EXPECT_EQ(e.File(), "doc.txt");
        }
    }
    // The arguments are the file, the character, the line and the column, and the test pins the
    // whole Spanish message they produce.
    EXPECT_EQ(NotInCp1252("", U'\u2713', 3, 7).Cause(),
              "la línea 3 tiene «\u2713» (U+2713) en la columna 7, que no es de Windows-1252: el cifrado de líneas "
              "solo trabaja con caracteres de Windows-1252");
}
