/*
 * Computes scrypt. A first PBKDF2-HMAC-SHA-256 pass expands passphrase and salt into p blocks of
 * 128 * r bytes. RoMix then mixes each block in place through a table held in a HugePageRegion. A
 * second PBKDF2 pass, salted with the mixed blocks, gives the key. The table exists only for the
 * mixing loop, so it is wiped and unmapped before the final pass.
 */
#include "protect/Scrypt.h"

#include "protect/HugePages.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sigilo::protect {
namespace {

constexpr std::size_t kHashSize = crypto_auth_hmacsha256_BYTES;
constexpr std::size_t kMaxRTimesP = (std::size_t{1} << 30) - 1;
// The PBKDF2 block counter is 32 bits, which allows at most 2^32 - 1 blocks of 32 bytes.
constexpr std::uint64_t kMaxSize = std::uint64_t{kHashSize} * 0xFFFFFFFF;

// An empty input is still a valid pointer for libsodium.
const unsigned char* Bytes(std::string_view s)
{
    static const unsigned char kNone = 0;
    return s.empty() ? &kNone : reinterpret_cast<const unsigned char*>(s.data());
}

// PBKDF2-HMAC-SHA-256 with one iteration, as scrypt uses it: block i of the
// output is HMAC(password, salt || i as four bytes, big-endian), i from 1.
void Pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned char* out, std::size_t size)
{
    // Keyed and salted once; each output block copies this state and adds only its counter.
    crypto_auth_hmacsha256_state salted;
    crypto_auth_hmacsha256_init(&salted, Bytes(password), password.size());
    crypto_auth_hmacsha256_update(&salted, Bytes(salt), salt.size());
    crypto_auth_hmacsha256_state state;
    unsigned char hash[kHashSize];
    for (std::uint32_t i = 1; size > 0; ++i) {
        const unsigned char count[4] = {static_cast<unsigned char>(i >> 24), static_cast<unsigned char>(i >> 16),
                                        static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)};
        state = salted;
        crypto_auth_hmacsha256_update(&state, count, sizeof count);
        crypto_auth_hmacsha256_final(&state, hash);
        const std::size_t n = std::min(size, kHashSize);
        std::memcpy(out, hash, n);
        out += n;
        size -= n;
    }
    SecureErase(&salted, sizeof salted);
    SecureErase(&state, sizeof state);
    SecureErase(hash, sizeof hash);
}

} // namespace

SecureBytes DeriveScrypt(std::string_view passphrase, std::string_view salt, const ScryptCost& cost, std::size_t size,
                         SalsaKernel kernel)
{
    const auto [logN, r, p] = cost;
    if (logN < 1 || logN > 31 || r < 1 || p < 1 || p > kMaxRTimesP / r || size < 1 || size > kMaxSize)
        throw std::invalid_argument("parámetros de scrypt fuera de rango");
    const std::size_t n = std::size_t{1} << logN;
    // Keeps (n + 2) * 32 * r words, the size RoMixWords gives, within size_t bytes. For example,
    // logN 18 and r 8 need (262144 + 2) * 1024 bytes, about 256 MiB.
    if (n > SIZE_MAX / sizeof(std::uint32_t) / 32 / r - 2)
        throw std::bad_alloc();
    const std::size_t blockSize = 128 * r;

    SecureBytes b(blockSize * p);
    Pbkdf2Sha256(passphrase, salt, b.Data(), b.Size());
    {
        const HugePageRegion region(RoMixWords(n, r) * sizeof(std::uint32_t));
        auto* work = static_cast<std::uint32_t*>(region.Data());
        // The p blocks are mixed one after another, all through the same table.
        for (std::size_t i = 0; i < p; ++i)
            RoMix(b.Data() + i * blockSize, r, logN, work, kernel);
    }
    SecureBytes key(size);
    Pbkdf2Sha256(passphrase, b.View(), key.Data(), key.Size());
    return key;
}

} // namespace sigilo::protect
