#include "Password.h"

#include <gtest/gtest.h>

#include <string>

using sigilo::PasswordStatus;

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
        std::string a;
        std::string b;
        EXPECT_EQ(sigilo::PasswordFromUtf8(c.utf8, a), PasswordStatus::Ok);
        EXPECT_EQ(sigilo::PasswordFromUtf16(c.utf16, b), PasswordStatus::Ok);
        EXPECT_EQ(a, c.bytes);
        EXPECT_EQ(b, c.bytes);
    }
}

TEST(Password, Refusals)
{
    struct Case {
        std::string utf8;
        PasswordStatus status;
    };
    const Case cases[] = {
        {std::string(255, 'x'), PasswordStatus::Ok},
        {std::string(256, 'x'), PasswordStatus::TooLong},
        {std::string(255, 'x') + "\xc3\xb1", PasswordStatus::TooLong},
        {"\xce\xa9", PasswordStatus::NotInCharset},           // Greek omega
        {"\xf0\x9f\x98\x80", PasswordStatus::NotInCharset},   // an emoji
        {"\xc3", PasswordStatus::InvalidUtf8},                 // cut short
        {"\xc0\xaf", PasswordStatus::InvalidUtf8},             // overlong
        {"\xed\xa0\x80", PasswordStatus::InvalidUtf8},         // a surrogate
        {"\xff", PasswordStatus::InvalidUtf8},
    };
    for (const auto& c : cases) {
        std::string bytes = "left over";
        EXPECT_EQ(sigilo::PasswordFromUtf8(c.utf8, bytes), c.status) << c.utf8;
        if (c.status != PasswordStatus::Ok) {
            EXPECT_TRUE(bytes.empty());
            EXPECT_FALSE(sigilo::PasswordStatusText(c.status).empty());
        }
    }
    std::string bytes;
    EXPECT_EQ(sigilo::PasswordFromUtf16(u"\u03a9", bytes), PasswordStatus::NotInCharset);
    EXPECT_EQ(sigilo::PasswordFromUtf16(std::u16string(256, u'a'), bytes), PasswordStatus::TooLong);
}
