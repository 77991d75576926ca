#include "protect/ScryptStanza.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::ProblemUnwrapping;
using sigilo::protect::test::TestFileKey;

TEST(ScryptStanza, WrapsTheFileKeyForItsPassphraseOnly)
{
    const Stanza s = ScryptRecipient("cigüeña", 10).Wrap(TestFileKey());
    EXPECT_EQ(s.View().Type(), "scrypt");
    ASSERT_EQ(s.View().ArgCount(), 2u);
    EXPECT_EQ(s.View().Arg(1).size(), 22u); // 16 bytes of salt
    EXPECT_EQ(s.View().Arg(2), "10");
    EXPECT_EQ(s.body.size(), 32u);
    EXPECT_NE(ScryptRecipient("cigüeña", 10).Wrap(TestFileKey()).line, s.line); // a new salt each time

    const auto key = ScryptIdentity("cigüeña", kMaxWorkFactor).Unwrap(s.View());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->View(), TestFileKey().View());
    EXPECT_FALSE(ScryptIdentity("ciguena", kMaxWorkFactor).Unwrap(s.View()).has_value());
}

TEST(ScryptStanza, RefusesMalformedStanzasAndTooMuchWork)
{
    const Stanza good = ScryptRecipient("clave", 10).Wrap(TestFileKey());
    const std::string salt(good.View().Arg(1));
    const ScryptIdentity id("clave", 12);
    const struct {
        const char* name;
        Stanza stanza;
        Problem problem;
    } cases[] = {
        {"no work factor", {"scrypt " + salt, good.body}, Problem::Damaged},
        {"an argument more", {good.line + " x", good.body}, Problem::Damaged},
        {"a short salt", {"scrypt AAAA 10", good.body}, Problem::Damaged},
        {"a leading zero", {"scrypt " + salt + " 010", good.body}, Problem::Damaged},
        {"a sign", {"scrypt " + salt + " +10", good.body}, Problem::Damaged},
        {"a long body", {good.line, good.body + "x"}, Problem::Damaged},
        {"more work than allowed", {"scrypt " + salt + " 13", good.body}, Problem::WorkFactorTooHigh},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemUnwrapping(id, c.stanza), c.problem) << c.name;
    EXPECT_EQ(ProblemUnwrapping(ScryptIdentity("", 12), good), Problem::PassphraseMissing);
    EXPECT_EQ(ProblemUnwrapping(id, good), std::nullopt);
}

TEST(ScryptStanza, AWriterNeedsAPassphraseAndAWorkFactorInRange)
{
    try {
        const ScryptRecipient r("", 10);
        ADD_FAILURE() << "an empty passphrase was taken";
    } catch (const AgeError& e) {
        EXPECT_EQ(e.Which(), Problem::PassphraseMissing);
    }
    EXPECT_THROW(ScryptRecipient("clave", kMinWorkFactor - 1), std::invalid_argument);
    EXPECT_THROW(ScryptRecipient("clave", kMaxWorkFactor + 1), std::invalid_argument);
}
