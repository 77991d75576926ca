// bcrypt_pbkdf and its Blowfish against published vectors (data/ssh/NOTE.md
// says where they are from), against libcrypto's Blowfish and, on random
// inputs, against Debian's python3-bcrypt where it is installed. Keys that
// ssh-keygen encrypted open in SshKeysTest and SshInteropTest.
#include "protect/BcryptPbkdf.h"
#include "protect/Blowfish.h"

#include "tests/protect/AgeVectors.h"
#include "tests/support/ToolRun.h"

// Only to check ours against: libcrypto's Blowfish is deprecated, not gone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace sigilo::protect;
using sigilo::protect::test::Hex;
using sigilo::protect::test::RandomBytes;
using sigilo::protect::test::Unhex;

namespace {

// Reads four bytes from at as one big-endian word, so bytes 01 23 45 67 give 0x01234567. The tests
// feed both ciphers a block as two such halves.
std::uint32_t Word(std::string_view b, std::size_t at)
{
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i)
        w = (w << 8) | static_cast<unsigned char>(b[at + i]);
    return w;
}

// Blowfish's plain key schedule: the initial state kBlowfishPi, expanded by the key alone with no
// salt, so the result can be checked against ordinary Blowfish.
BlowfishState Keyed(std::string_view key)
{
    BlowfishState s = kBlowfishPi;
    BlowfishExpand(s, key);
    return s;
}

} // namespace

TEST(Blowfish, EncryptsEricYoungsVectors)
{
    // key, plaintext, ciphertext
    const char* const vectors[][3] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
        {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
    };
    for (const auto& v : vectors) {
        // Each vector is an 8-byte key and an 8-byte block in hex. The block is split into its
        // left and right words and encrypted in place.
        const BlowfishState s = Keyed(Unhex(v[0]));
        const std::string plain = Unhex(v[1]);
        std::uint32_t l = Word(plain, 0);
        std::uint32_t r = Word(plain, 4);
        BlowfishEncrypt(s, l, r);
        const std::string expected = Unhex(v[2]);
        EXPECT_EQ(l, Word(expected, 0)) << v[0];
        EXPECT_EQ(r, Word(expected, 4)) << v[0];
    }
}

TEST(Blowfish, KeyScheduleAndCipherAreLibcryptosOnRandomKeys)
{
    for (int i = 0; i < 200; ++i) {
        // Key lengths run from 1 to 56 bytes, so over 200 keys every length comes up at least
        // three times.
        const std::string key = RandomBytes(1 + static_cast<std::size_t>(i % 56));
        BF_KEY theirs;
        BF_set_key(&theirs, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
        const BlowfishState ours = Keyed(key);
        // Comparing P and S byte for byte needs our arrays to have libcrypto's size and word
        // layout. ASSERT stops at the first key that differs, before the encryption check.
        ASSERT_EQ(std::memcmp(ours.p, theirs.P, sizeof ours.p), 0) << "P, key of " << key.size();
        ASSERT_EQ(std::memcmp(ours.s, theirs.S, sizeof ours.s), 0) << "S, key of " << key.size();
        const std::string block = RandomBytes(8);
        BF_LONG data[2] = {Word(block, 0), Word(block, 4)};
        BF_encrypt(data, &theirs);
        // The same random block goes through both ciphers from the same two words.
        std::uint32_t l = Word(block, 0);
        std::uint32_t r = Word(block, 4);
        BlowfishEncrypt(ours, l, r);
        EXPECT_EQ(l, data[0]);
        EXPECT_EQ(r, data[1]);
    }
}

TEST(BcryptPbkdf, GivesThePublishedVectors)
{
    const std::string lorem =
        "Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor incididunt ut labore et "
        "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
        "ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
        "fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt "
        "mollit anim id est laborum.";
    using namespace std::string_literals;
    // The expected key is hex, so its length halves to the output size: 64 digits ask for 32
    // bytes. The "\0"s literals are std::string, so embedded zero bytes count, and "password\0"s
    // is 9 bytes, not 8.
    const struct {
        std::string passphrase, salt;
        unsigned rounds;
        std::string key;
    } vectors[] = {
        {"password", "salt", 4, "5bbc74b59ca91f2ec64fa1bf91352b2dd3eaf925994e28acf772f46e658aa8c1"},
        {"password", "\0"s, 4, "c17159386d1658d139fb21d3b876506d"},
        {"\0"s, "salt", 4, "6051be18c2f4f82cbf0efee5471b4bb9"},
        {"password\0"s, "salt\0"s, 4, "741a47e91be6f926980f21d5f6d695a378a8156dabd7d612516a58fe85860fbf"},
        {"pass\0wor"s, "sa\0l"s, 4, "c2bffd9db38f6569efef4372f4de83c0"},
        {"pass\0word"s, "sa\0lt"s, 4, "4ba4ac3925c0e8d7f0cdb6bb1684a56f"},
        {"password", "salt", 8,
         "e1367ec5151a33faac4cc1c144cd23fa15d5548493ecc99b9b5d9c0d3b27bec7"
         "6227ea66088b849b20ab7aa478010246e74bba51723fefa9f9474d6508845e8d"},
        {"password", "salt", 42, "83b115e55c3b400895828ae572cc603e"},
        {lorem, "salis\0"s, 8, "10978b07253df57f71a162eb0e8ad30a"},
    };
    for (const auto& v : vectors) {
        const SecureBytes key = BcryptPbkdf(v.passphrase, v.salt, v.rounds, v.key.size() / 2);
        // Passphrase and salt print as hex so that zero bytes show in a failure message.
        EXPECT_EQ(Hex(key.View()), v.key) << Hex(v.passphrase) << " " << Hex(v.salt) << " " << v.rounds;
    }
}

TEST(BcryptPbkdf, RefusesArgumentsOutOfBounds)
{
    EXPECT_THROW((void)BcryptPbkdf("", "salt", 1, 32), std::invalid_argument);
    EXPECT_THROW((void)BcryptPbkdf("p", "", 1, 32), std::invalid_argument);
    EXPECT_THROW((void)BcryptPbkdf("p", "salt", 0, 32), std::invalid_argument);
    EXPECT_THROW((void)BcryptPbkdf("p", "salt", 1, 0), std::invalid_argument);
    // The bound is inclusive: kBcryptPbkdfMostBytes itself gives that many bytes, and one more
    // throws.
    EXPECT_THROW((void)BcryptPbkdf("p", "salt", 1, kBcryptPbkdfMostBytes + 1), std::invalid_argument);
    EXPECT_EQ(BcryptPbkdf("p", "salt", 1, kBcryptPbkdfMostBytes).Size(), kBcryptPbkdfMostBytes);
}

TEST(BcryptPbkdf, IsPythonsBcryptOnRandomInputs)
{
    using sigilo::test::Succeeded;
    using sigilo::test::Tool;
    const char* const python = "/usr/bin/python3";
    // The test is skipped, not failed, when the bcrypt module cannot be imported.
    if (!Succeeded(Tool({python, "-c", "import bcrypt"})))
        GTEST_SKIP() << "python3-bcrypt is not installed";
    // Every output size in one run of the reference; the sizes spread the
    // output across several blocks in turn.
    std::string script = "import bcrypt, warnings\nwarnings.simplefilter('ignore')\n";
    struct Case {
        std::string passphrase, salt;
        unsigned rounds;
        std::size_t size;
    };
    std::vector<Case> cases;
    for (std::size_t i = 0; i < 24; ++i) {
        // Sizes follow formulas over i so that one run covers many of them. Passphrases are 1 + 7i
        // mod 80 bytes, salts 1 + 5i mod 40, and rounds 1 to 5. Outputs are 1 + 13i mod 120 bytes
        // for the first 20 cases (i = 10 gives 11 bytes), then 48 for the last four.
        Case c{RandomBytes(1 + i * 7 % 80), RandomBytes(1 + i * 5 % 40), 1 + static_cast<unsigned>(i % 5),
               i < 20 ? 1 + i * 13 % 120 : 48};
        // Each case adds one print of the hex key, so the output has one line per case in the
        // order of cases. bytes.fromhex carries arbitrary bytes into the script.
        script += "print(bcrypt.kdf(bytes.fromhex('" + Hex(c.passphrase) + "'), bytes.fromhex('" + Hex(c.salt) +
                  "'), " + std::to_string(c.size) + ", " + std::to_string(c.rounds) + ").hex())\n";
        cases.push_back(std::move(c));
    }
    // One interpreter runs all 24 cases rather than one process per case.
    const auto run = Tool({python, "-c", script});
    ASSERT_TRUE(Succeeded(run));
    std::istringstream lines(run.out);
    for (const Case& c : cases) {
        std::string theirs;
        // A missing line fails here instead of being compared as an empty string.
        ASSERT_TRUE(std::getline(lines, theirs));
        EXPECT_EQ(Hex(BcryptPbkdf(c.passphrase, c.salt, c.rounds, c.size).View()), theirs)
            << c.size << " bytes, " << c.rounds << " rounds";
    }
}
