/*
 * Tests the X25519 recipient and identity. A wrapped file key opens only for its own identity, and
 * malformed stanzas and low-order shares are refused as Damaged. The text forms of both keys
 * round-trip and refuse each other. The test kit's identity gives its known recipient.
 */
#include "protect/X25519Stanza.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::ProblemUnwrapping;
using sigilo::protect::test::TestFileKey;

TEST(X25519Stanza, WrapsTheFileKeyForItsIdentityOnly)
{
    const X25519Identity mine = X25519Identity::Generate();
    const X25519Identity other = X25519Identity::Generate();
    const Stanza s = mine.Recipient().Wrap(TestFileKey());
    EXPECT_EQ(s.View().Type(), "X25519");
    ASSERT_EQ(s.View().ArgCount(), 1u);
    EXPECT_EQ(s.View().Arg(1).size(), 43u); // the 32-byte share
    // The body holds the 16-byte file key and a 16-byte authentication tag.
    EXPECT_EQ(s.body.size(), 32u);
    // A new share each time.
    EXPECT_NE(mine.Recipient().Wrap(TestFileKey()).line, s.line);

    const auto key = mine.Unwrap(s.View());
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->View(), TestFileKey().View());
    // A fresh identity cannot open the stanza and gives nothing without throwing.
    EXPECT_FALSE(other.Unwrap(s.View()).has_value());
    // Two generated identities give recipients that compare unequal.
    EXPECT_FALSE(mine.Recipient() == other.Recipient());
}

TEST(X25519Stanza, RefusesMalformedStanzasAndSharesOfLowOrder)
{
    const X25519Identity id = X25519Identity::Generate();
    const Stanza good = id.Recipient().Wrap(TestFileKey());
    const std::string share(good.View().Arg(1));
    const std::string zero = Base64(std::string(32, '\0'), false);
    const struct {
        const char* name;
        Stanza stanza;
    } cases[] = {
        {"no share", {"X25519", good.body}},
        {"an argument more", {good.line + " x", good.body}},
        {"a share too short", {"X25519 " + Base64(std::string(31, 'x'), false), good.body}},
        {"a share too long", {"X25519 " + Base64(std::string(33, 'x'), false), good.body}},
        {"a share with padding", {"X25519 " + share + "=", good.body}},
        {"a body too long", {good.line, good.body + "x"}},
        {"a body too short", {good.line, good.body.substr(1)}},
        {"the zero point", {"X25519 " + zero, good.body}},
        {"a point of order 8",
         {"X25519 " + Base64(test::Unhex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), false),
          good.body}},
    };
    // Each case is malformed rather than meant for someone else, so Unwrap must throw Damaged
    // instead of passing it over. Giving no problem for the good stanza then shows that the
    // identity works.
    for (const auto& c : cases)
        EXPECT_EQ(ProblemUnwrapping(id, c.stanza), Problem::Damaged) << c.name;
    EXPECT_EQ(ProblemUnwrapping(id, good), std::nullopt);
}

TEST(X25519Stanza, KeysHaveTheirTextForms)
{
    const X25519Identity id = X25519Identity::Generate();
    const SecureBytes text = id.Text();
    // "AGE-SECRET-KEY-1" is 16 characters. In bech32, 32 bytes take 52 data characters and the
    // checksum 6 more: 16 + 52 + 6 = 74.
    EXPECT_EQ(text.Size(), 74u);
    EXPECT_EQ(text.View().rfind("AGE-SECRET-KEY-1", 0), 0u);
    const X25519Identity back = X25519Identity::FromText(text.View());
    EXPECT_EQ(back.Text().View(), text.View());
    EXPECT_EQ(back.Recipient(), id.Recipient());

    const std::string recipient = id.Recipient().Text();
    // "age1" is 4 characters, plus 52 data and 6 checksum characters, gives 62.
    EXPECT_EQ(recipient.size(), 62u);
    EXPECT_EQ(recipient.rfind("age1", 0), 0u);
    EXPECT_EQ(X25519Recipient::FromText(recipient), id.Recipient());

    // A key of the wrong length, a text of the wrong kind, a point of low order.
    EXPECT_THROW(X25519Recipient(std::string(31, 'x')), KeyError);
    // Each FromText refuses the other kind's text.
    EXPECT_THROW((void)X25519Recipient::FromText(text.View()), KeyError);
    EXPECT_THROW((void)X25519Identity::FromText(recipient), KeyError);
    try {
        // A key of the right length that is the zero point fails as NotAKey, not as a length
        // error.
        X25519Recipient low(std::string(32, '\0'));
        ADD_FAILURE() << "the zero point was taken as a recipient";
    } catch (const KeyError& e) {
        EXPECT_EQ(e.Which(), KeyProblem::NotAKey);
    }
}

TEST(X25519Stanza, TheTestKitsIdentityGivesItsRecipient)
{
    // The identity of the x25519 vectors, and its recipient as age-keygen -y gives it.
    const X25519Identity id =
        X25519Identity::FromText("AGE-SECRET-KEY-1EGTZVFFV20835NWYV6270LXYVK2VKNX2MMDKWYKLMGR48UAWX40Q2P2LM0");
    EXPECT_EQ(id.Recipient().Text(), "age1xmwwc06ly3ee5rytxm9mflaz2u56jjj36s0mypdrwsvlul66mv4q47ryef");
}
