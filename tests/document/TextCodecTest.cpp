#include "document/TextCodec.h"
#include "tests/support/DocumentSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace sigilo::codec;
using sigilo::support::DecodeLine;

TEST(TextCodec, EveryByteHasItsOwnCharacterAndComesBack)
{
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
    ASSERT_EQ(shown.size(), all.size());
    EXPECT_EQ(shown.find_first_of(u"\n\r\u2028\u2029"), std::u16string::npos);
    EXPECT_EQ(EncodeLine(shown), all);
}

TEST(TextCodec, Cp1252ProperKeepsControls)
{
    EXPECT_EQ(Cp1252Byte(U'\x01'), 0x01);
    EXPECT_EQ(Cp1252Byte(U'\u20ac'), 0x80);
    EXPECT_EQ(Cp1252Byte(U'\xf1'), 0xF1);
    EXPECT_FALSE(Cp1252Byte(U'\u2400').has_value());
    EXPECT_FALSE(Cp1252Byte(U'\u03a9').has_value());
}
