// The primitives against their RFCs' vectors, and base64's canonical form.
#include "protect/AgeCrypto.h"

#include "tests/protect/AgeVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::Hex;
using sigilo::protect::test::Unhex;

namespace {


} // namespace

// The expected hex is matched against Hkdf's whole output, so its length must be 32 bytes as well
// as its content matching.
TEST(AgeCrypto, HkdfGivesRfc5869sFirstCase)
{
    const std::string ikm(22, '\x0b');
    const SecureBytes okm = Hkdf(ikm, Unhex("000102030405060708090a0b0c"), Unhex("f0f1f2f3f4f5f6f7f8f9"));
    EXPECT_EQ(Hex(okm.View()), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
}

TEST(AgeCrypto, HmacGivesRfc4231sSecondCase)
{
    // HmacSha256 writes kMacSize bytes into mac. The 64 hex digits expected mean all 32 of them
    // are compared.
    unsigned char mac[kMacSize];
    HmacSha256("Jefe", "what do ya want for nothing?", mac);
    EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac)),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(AgeCrypto, ScryptGivesRfc7914sThirdCase)
{
    // N = 16384, r = 8, p = 1; the first 32 of its 64 bytes.
    const SecureBytes key = ScryptKey("pleaseletmein", "SodiumChloride", 14);
    // The 14 passed to ScryptKey matches the work factor in the comment above, since 2^14 = 16384.
    EXPECT_EQ(Hex(key.View()), "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2");
}

TEST(AgeCrypto, SealedBytesOpenOnlyUnchangedAndUnderTheirKey)
{
    const SecureBytes key = SecureBytes::Copy(std::string(kKeySize, 'k'));
    const SecureBytes other = SecureBytes::Copy(std::string(kKeySize, 'o'));
    const unsigned char nonce[kAeadNonceSize] = {1, 2, 3};
    const std::string plain = "un texto cualquiera";
    // The sealed buffer holds the ciphertext plus a kTagSize tag, so it is plain.size() + kTagSize
    // bytes long.
    std::string sealed(plain.size() + kTagSize, '\0');
    Seal(key, nonce, plain, reinterpret_cast<unsigned char*>(sealed.data()));
    EXPECT_EQ(sealed.find(plain), std::string::npos);

    std::string opened(plain.size(), '\0');
    // ASSERT ends the test here if the right key fails, because every check after it assumes that
    // opening works.
    ASSERT_TRUE(Open(key, nonce, sealed, reinterpret_cast<unsigned char*>(opened.data())));
    EXPECT_EQ(opened, plain);
    EXPECT_FALSE(Open(other, nonce, sealed, reinterpret_cast<unsigned char*>(opened.data())));
    const unsigned char otherNonce[kAeadNonceSize] = {1, 2, 4};
    EXPECT_FALSE(Open(key, otherNonce, sealed, reinterpret_cast<unsigned char*>(opened.data())));
    std::string flipped = sealed;
    // Flipping the lowest bit of the last byte alters the tag, and Open must refuse.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    EXPECT_FALSE(Open(key, nonce, flipped, reinterpret_cast<unsigned char*>(opened.data())));
    // Input shorter than a tag cannot hold one and must be refused.
    EXPECT_FALSE(Open(key, nonce, sealed.substr(0, kTagSize - 1), reinterpret_cast<unsigned char*>(opened.data())));
}

TEST(AgeCrypto, AuthenticSaysWhatOpenSaysOnRandomInputs)
{
    // The fixed seed makes every run draw the same keys, nonces, sizes of change and positions, so
    // a failure repeats.
    std::mt19937 rng(8439);
    const auto bytes = [&rng](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    };
    // The sizes sit just below, at and just above 16 and 64, and include an empty input and one of
    // 65536 bytes.
    for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 65536u}) {
        const SecureBytes key = SecureBytes::Copy(bytes(kKeySize));
        unsigned char nonce[kAeadNonceSize];
        for (unsigned char& b : nonce)
            b = static_cast<unsigned char>(rng());
        std::string sealed(size + kTagSize, '\0');
        Seal(key, nonce, bytes(size), reinterpret_cast<unsigned char*>(sealed.data()));
        std::string flipped = sealed;
        char& changed = flipped[rng() % flipped.size()];
        // XOR with 1 + rng() % 255, a value from 1 to 255, always changes the chosen byte.
        changed = static_cast<char>(changed ^ static_cast<char>(1 + rng() % 255));
        unsigned char otherNonce[kAeadNonceSize];
        std::copy(std::begin(nonce), std::end(nonce), otherNonce);
        // Flipping the top bit of one byte gives a nonce that differs from the sealing one in
        // exactly one bit.
        otherNonce[rng() % kAeadNonceSize] ^= 0x80;
        const SecureBytes otherKey = SecureBytes::Copy(bytes(kKeySize));
        const struct {
            const char* name;
            const SecureBytes& key;
            const unsigned char (&nonce)[kAeadNonceSize];
            std::string in;
            bool opens;
        } cases[] = {
            {"as sealed", key, nonce, sealed, true},
            {"a byte changed", key, nonce, flipped, false},
            {"another nonce", key, otherNonce, sealed, false},
            {"another key", otherKey, nonce, sealed, false},
            {"cut by a byte", key, nonce, sealed.substr(0, sealed.size() - 1), false},
        };
        for (const auto& c : cases) {
            std::string opened(c.in.size(), '\0');
            // opened is as long as the whole input, which is at least the plain text's length in
            // every case. Open, which writes the plain text, and Authentic, which only checks,
            // must give the same answer for each case.
            EXPECT_EQ(Open(c.key, c.nonce, c.in, reinterpret_cast<unsigned char*>(opened.data())), c.opens)
                << c.name << " " << size;
            EXPECT_EQ(Authentic(c.key, c.nonce, c.in), c.opens) << c.name << " " << size;
        }
    }
}

TEST(AgeCrypto, Base64IsReadOnlyInItsCanonicalForm)
{
    // The second argument chooses padding. One zero byte is AA without it and AA== with it.
    EXPECT_EQ(Base64(std::string("\0", 1), false), "AA");
    EXPECT_EQ(Base64(std::string("\0", 1), true), "AA==");
    EXPECT_EQ(Base64("", false), "");
    const struct {
        const char* text;
        bool padded;
        std::optional<std::string> bytes;
    } cases[] = {
        {"AA", false, std::string("\0", 1)}, {"AA==", true, std::string("\0", 1)},
        {"", false, std::string()},          {"aGVsbG8", false, std::string("hello")},
        {"AB", false, std::nullopt},   // bits left over that are not zero
        {"AA==", false, std::nullopt}, // padding where there must be none
        {"AA", true, std::nullopt},    // none where there must be some
        {"A A", false, std::nullopt},  // white space
        {"A-_", false, std::nullopt},  // the URL alphabet
        {"A", false, std::nullopt},    // one letter holds no byte
    };
    // Unbase64 gives nullopt for any text that Base64 would not have written in exactly that form
    // with the same padding choice.
    for (const auto& c : cases)
        EXPECT_EQ(Unbase64(c.text, c.padded), c.bytes) << c.text << " padded " << c.padded;
}

TEST(AgeCrypto, SameBytesComparesWholeStrings)
{
    // A prefix must count as different, so SameBytes compares length as well as content.
    EXPECT_TRUE(SameBytes("abc", "abc"));
    EXPECT_TRUE(SameBytes("", ""));
    EXPECT_FALSE(SameBytes("abc", "abd"));
    EXPECT_FALSE(SameBytes("abc", "ab"));
}
