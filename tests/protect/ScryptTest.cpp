#include "protect/Scrypt.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace sigilo::protect {
// Names the kernel in gtest's messages.
void PrintTo(SalsaKernel kernel, std::ostream* out)
{
    switch (kernel) {
    case SalsaKernel::Portable: *out << "Portable"; return;
    case SalsaKernel::Sse2: *out << "Sse2"; return;
    }
}
} // namespace sigilo::protect

using sigilo::protect::DeriveScrypt;
using sigilo::protect::SalsaKernel;
using sigilo::protect::ScryptCost;

namespace {

std::string Unhex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string Libsodium(std::string_view passphrase, std::string_view salt, const ScryptCost& cost, std::size_t size)
{
    std::string out(size, '\0');
    const int status = crypto_pwhash_scryptsalsa208sha256_ll(
        reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size(),
        reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size(), std::uint64_t{1} << cost.logN,
        static_cast<std::uint32_t>(cost.r), static_cast<std::uint32_t>(cost.p),
        reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    EXPECT_EQ(status, 0);
    return out;
}

struct Vector {
    const char* passphrase;
    const char* salt;
    ScryptCost cost;
    const char* hex;
};

// RFC 7914, section 12.
constexpr Vector kRfcVectors[] = {
    {"",
     "",
     {4, 1, 1},
     "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
     "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
    {"password",
     "NaCl",
     {10, 8, 16},
     "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
     "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
    {"pleaseletmein",
     "SodiumChloride",
     {14, 8, 1},
     "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
     "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"},
};

class ScryptKernel : public ::testing::TestWithParam<SalsaKernel> {};

TEST_P(ScryptKernel, GivesTheRfc7914Vectors)
{
    for (const Vector& v : kRfcVectors)
        EXPECT_EQ(DeriveScrypt(v.passphrase, v.salt, v.cost, 64, GetParam()).View(), Unhex(v.hex)) << v.passphrase;
}

TEST_P(ScryptKernel, RoMixGivesTheRfc7914Vector)
{
    // RFC 7914, section 10: r = 1, N = 16.
    std::string block = Unhex("f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad"
                              "89f68f4811d1e87bcc3bd7400a9ffd29094f0184639574f39ae5a1315217bcd7"
                              "894991447213bb226c25b54da86370fbcd984380374666bb8ffcb5bf40c254b0"
                              "67d27c51ce4ad5fed829c90b505a571b7f4d1cad6a523cda770e67bceaaf7e89");
    std::vector<std::uint32_t> work(sigilo::protect::RoMixWords(16, 1));
    sigilo::protect::RoMix(reinterpret_cast<unsigned char*>(block.data()), 1, 4, work.data(), GetParam());
    EXPECT_EQ(block, Unhex("79ccc193629debca047f0b70604bf6b62ce3dd4a9626e355fafc6198e6ea2b46"
                           "d58413673b99b029d665c357601fb426a0b2f4bba200ee9f0a43d19b571a9c71"
                           "ef1142e65d5a266fddca832ce59faa7cac0b9cf1be2bffca300d01ee387619c4"
                           "ae12fd4438f203a0e4e1c47ec314861f4e9087cb33396a6873e8f9d2539a4b8e"));
    // The two working blocks after the table are wiped.
    for (std::size_t i = std::size_t{16} * 32; i < work.size(); ++i)
        ASSERT_EQ(work[i], 0u) << i;
}

TEST_P(ScryptKernel, AgreesWithLibsodiumOnRandomInputs)
{
    std::mt19937 rng(7914);
    const auto bytes = [&rng](std::size_t most) {
        std::string s(rng() % (most + 1), '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    };
    const std::size_t rs[] = {1, 2, 3, 8};
    const std::size_t ps[] = {1, 2, 3};
    const std::size_t sizes[] = {1, 31, 32, 33, 64, 100};
    for (int logN = 1; logN <= 14; ++logN) {
        const ScryptCost cost{logN, rs[logN % 4], logN > 11 ? 1 : ps[logN % 3]};
        const std::size_t size = sizes[logN % 6];
        const std::string passphrase = bytes(80);
        const std::string salt = bytes(48);
        EXPECT_EQ(DeriveScrypt(passphrase, salt, cost, size, GetParam()).View(),
                  Libsodium(passphrase, salt, cost, size))
            << "logN " << logN << " r " << cost.r << " p " << cost.p;
    }
}

TEST_P(ScryptKernel, AgreesWithLibsodiumAtTheProtectedDocumentsCost)
{
    const std::string passphrase = "cigüeña ñandú 42";
    const std::string salt = "age-encryption.org/v1/scrypt" + Unhex("b3c9f2a1d4e5f60718293a4b5c6d7e8f");
    const ScryptCost cost{18, 8, 1};
    EXPECT_EQ(DeriveScrypt(passphrase, salt, cost, 32, GetParam()).View(), Libsodium(passphrase, salt, cost, 32));
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScryptKernel, ::testing::ValuesIn(sigilo::protect::SalsaKernels()),
                         [](const ::testing::TestParamInfo<SalsaKernel>& kernel) {
                             return ::testing::PrintToString(kernel.param);
                         });

TEST(Scrypt, UsesOneOfTheKernelsItHasAndKeepsToIt)
{
    const std::vector<SalsaKernel> kernels = sigilo::protect::SalsaKernels();
    const SalsaKernel fastest = sigilo::protect::FastestSalsaKernel();
    EXPECT_NE(std::find(kernels.begin(), kernels.end(), fastest), kernels.end());
    EXPECT_EQ(sigilo::protect::FastestSalsaKernel(), fastest);
}

TEST(Scrypt, GivesTheRfc7914VectorAtOneMebiBlocks)
{
    // The last vector of RFC 7914, section 12: a GiB of memory.
    EXPECT_EQ(DeriveScrypt("pleaseletmein", "SodiumChloride", {20, 8, 1}, 64).View(),
              Unhex("2101cb9b6a511aaeaddbbe09cf70f881ec568d574a2ffd4dabe5ee9820adaa47"
                    "8e56fd8f4ba5d09ffa1c6d927c40f4c337304049e8a952fbcbf45c6fa77a41a4"));
}

TEST(Scrypt, RefusesACostOutOfRange)
{
    struct Case {
        ScryptCost cost;
        std::size_t size;
    };
    const Case cases[] = {
        {{0, 8, 1}, 32},
        {{-1, 8, 1}, 32},
        {{32, 8, 1}, 32},
        {{10, 0, 1}, 32},
        {{10, 8, 0}, 32},
        {{10, 8, 1}, 0},
        {{10, 1 << 15, 1 << 15}, 32},
        {{4, 1, 1}, std::size_t{32} << 32},
    };
    for (const Case& c : cases)
        EXPECT_THROW((void)DeriveScrypt("p", "s", c.cost, c.size), std::invalid_argument)
            << c.cost.logN << " " << c.cost.r << " " << c.cost.p << " " << c.size;
    // The smallest there is.
    EXPECT_EQ(DeriveScrypt("p", "s", {1, 1, 1}, 1).View(), Libsodium("p", "s", {1, 1, 1}, 1));
}

TEST(Scrypt, ReportsMemoryItCannotHave)
{
    // 128 * 2^15 * 2^31 bytes, 8 PiB: more than any address space.
    EXPECT_THROW((void)DeriveScrypt("p", "s", {31, std::size_t{1} << 15, 1}, 32), std::bad_alloc);
}

} // namespace
