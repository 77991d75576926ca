/*
 * Tests for PasswordKey, which takes a password as UTF-8 or UTF-16 and keeps it as Windows-1252
 * bytes in one fixed buffer. Input that is badly formed, outside the charset or too long gets a
 * status other than Ok and leaves the key blank, even when it held a password before. ApplyTo
 * derives cipher parameters from those bytes, and sets the defaults when the key is blank. The
 * last test checks that a cleared, shortened or refused password leaves zeros behind in the same
 * buffer.
 */
#include "document/Password.h"

#include "cipher/LineCipher.h"

#include <gtest/gtest.h>

#include <string>

using sigilo::PasswordKey;
using sigilo::PasswordStatus;

// Both setters must end in the same bytes. The second case shows ñ and € each becoming one
// Windows-1252 byte, and the empty case checks that Blank is true only when there are no bytes.
TEST(Password, Utf8AndUtf16GiveTheSameBytes)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
        std::string bytes;
    };
    const Case cases[] = {
        {"Sesamo", u"Sesamo", "Sesamo"},
        {"a\xc3\xb1o \xe2\x82\xac", u"a\u00f1o \u20ac", "a\xf1o \x80"},
        {"", u"", ""},
    };
    for (const auto& c : cases) {
        PasswordKey a;
        PasswordKey b;
        EXPECT_EQ(a.SetFromUtf8(c.utf8), PasswordStatus::Ok);
        EXPECT_EQ(b.SetFromUtf16(c.utf16), PasswordStatus::Ok);
        EXPECT_EQ(a.Bytes(), c.bytes);
        EXPECT_EQ(b.Bytes(), c.bytes);
        EXPECT_EQ(a.Blank(), c.bytes.empty());
    }
}

TEST(Password, Refusals)
{
    struct Case {
        std::string utf8;
        PasswordStatus status;
    };
    // The limit counts converted bytes, not input bytes. 255 'x' pass and 256 fail, and 255 'x'
    // plus a two-byte UTF-8 ñ also fail, because ñ becomes one byte and brings the total to 256.
    const Case cases[] = {
        {std::string(255, 'x'), PasswordStatus::Ok},
        {std::string(256, 'x'), PasswordStatus::TooLong},
        {std::string(255, 'x') + "\xc3\xb1", PasswordStatus::TooLong},
        {"\xce\xa9", PasswordStatus::NotInCharset},         // Greek omega
        {"\xf0\x9f\x98\x80", PasswordStatus::NotInCharset}, // an emoji
        {"\xc3", PasswordStatus::InvalidUtf8},              // cut short
        {"\xc0\xaf", PasswordStatus::InvalidUtf8},          // overlong
        {"\xed\xa0\x80", PasswordStatus::InvalidUtf8},      // a surrogate
        {"\xff", PasswordStatus::InvalidUtf8},
    };
    for (const auto& c : cases) {
        PasswordKey key;
        // A valid password is set first so the check after a refusal shows the earlier one was
        // dropped, not kept.
        ASSERT_EQ(key.SetFromUtf8("left over"), PasswordStatus::Ok);
        EXPECT_EQ(key.SetFromUtf8(c.utf8), c.status) << c.utf8;
        if (c.status != PasswordStatus::Ok) {
            EXPECT_TRUE(key.Blank());
            EXPECT_FALSE(sigilo::PasswordStatusText(c.status).empty());
        }
    }
    PasswordKey key;
    // The UTF-16 setter refuses the same way, and a failed set still leaves the key blank.
    EXPECT_EQ(key.SetFromUtf16(u"\u03a9"), PasswordStatus::NotInCharset);
    EXPECT_EQ(key.SetFromUtf16(std::u16string(256, u'a')), PasswordStatus::TooLong);
    EXPECT_TRUE(key.Blank());
}

TEST(Password, AppliesTheDerivedSetOrTheDefaultOne)
{
    // The expected parameters are derived straight from the Windows-1252 bytes. The ASSERT_NE
    // makes sure this password really changes them, so a key that applied nothing would fail the
    // test.
    sigilo::LineCipher expected;
    expected.DeriveParityShifts("Cig\xfc"
                                "e\xf1"
                                "a");
    expected.DeriveLineShifts("Cig\xfc"
                              "e\xf1"
                              "a");
    ASSERT_NE(expected.Params(), sigilo::DefaultParams());

    PasswordKey key;
    sigilo::LineCipher cipher;
    ASSERT_EQ(key.SetFromUtf8("Cig\xc3\xbc"
                              "e\xc3\xb1"
                              "a"),
              PasswordStatus::Ok);
    key.ApplyTo(cipher);
    EXPECT_EQ(cipher.Params(), expected.Params());

    // Once the key is cleared, ApplyTo must put the defaults back rather than leave the parameters
    // derived before.
    key.Clear();
    key.ApplyTo(cipher);
    EXPECT_EQ(cipher.Params(), sigilo::DefaultParams());
}

TEST(Password, TheBufferIsWipedInPlace)
{
    // Cleared, replaced by a shorter one, or refused: the bytes are zero in
    // the one buffer the key ever uses.
    const auto wiped = [](const PasswordKey& key, const char* buffer, std::size_t from) {
        // Every byte from `from` up to kMaxPasswordLength must be zero, and the key must still
        // point at the same buffer.
        for (std::size_t i = from; i < sigilo::kMaxPasswordLength; ++i)
            if (buffer[i] != '\0')
                return false;
        return key.Buffer() == buffer;
    };
    PasswordKey key;
    const char* buffer = key.Buffer();
    const std::string longest(sigilo::kMaxPasswordLength, 'S');
    ASSERT_EQ(key.SetFromUtf8(longest), PasswordStatus::Ok);
    ASSERT_EQ(key.Buffer(), buffer) << "reallocated";
    key.Clear();
    EXPECT_TRUE(key.Blank());
    EXPECT_TRUE(wiped(key, buffer, 0));

    ASSERT_EQ(key.SetFromUtf8(longest), PasswordStatus::Ok);
    ASSERT_EQ(key.SetFromUtf16(u"corta"), PasswordStatus::Ok);
    EXPECT_EQ(key.Bytes(), "corta");
    // Checking starts at 5 because "corta" fills the first five bytes, and everything past them
    // must have been zeroed.
    EXPECT_TRUE(wiped(key, buffer, 5));

    ASSERT_EQ(key.SetFromUtf8(longest), PasswordStatus::Ok);
    // The refusal comes after 200 accepted bytes, yet the whole buffer must be zero, including
    // what the longest password left there.
    ASSERT_EQ(key.SetFromUtf8(std::string(200, 'x') + "\xce\xa9"), PasswordStatus::NotInCharset);
    EXPECT_TRUE(wiped(key, buffer, 0));
}
