/*
 * Derives a key from a passphrase and salt with bcrypt_pbkdf. The passphrase is hashed once with
 * SHA-512. For each output block, the salt followed by a big-endian counter is hashed and then put
 * through a Blowfish-based hash together with the passphrase digest. This is repeated rounds
 * times, each result XORed into a sum. The sums' bytes are spread over the key with a stride
 * rather than laid end to end. Digests, blocks and the Blowfish state are kept in SecureBytes.
 */
#include "protect/BcryptPbkdf.h"

#include "protect/Blowfish.h"

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace sigilo::protect {
namespace {

constexpr std::size_t kShaSize = crypto_hash_sha512_BYTES;
constexpr std::size_t kWords = 8;
constexpr std::size_t kBlockSize = kWords * 4; // one bcrypt hash
constexpr int kExpansions = 64;
constexpr std::string_view kMagic = "OxychromaticBlowfishSwatDynamite";
static_assert(kMagic.size() == kBlockSize);

std::string_view Bytes(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

void Sha512(std::string_view in, unsigned char* out)
{
    crypto_hash_sha512(out, reinterpret_cast<const unsigned char*>(in.data()), in.size());
}

// A Blowfish state in guarded memory.
class GuardedState {
public:
    // Placement new builds the BlowfishState inside the SecureBytes buffer, starting from the pi
    // tables.
    GuardedState() : bytes_(sizeof(BlowfishState)) { state_ = new (bytes_.Data()) BlowfishState(kBlowfishPi); }
    BlowfishState& operator*() { return *state_; }

private:
    SecureBytes bytes_;
    BlowfishState* state_;
};

// bcrypt's hash of the two digests: the schedule keyed by both, then the
// magic text encrypted 64 times. out: kBlockSize bytes, little-endian words.
void BcryptHash(const unsigned char* shaPass, const unsigned char* shaSalt, unsigned char* out)
{
    GuardedState state;
    const std::string_view pass = Bytes(shaPass, kShaSize);
    const std::string_view salt = Bytes(shaSalt, kShaSize);
    // The schedule is first expanded with both digests, then 64 times with the salt and the
    // passphrase digest in turn.
    BlowfishExpandSalted(*state, salt, pass);
    for (int i = 0; i < kExpansions; ++i) {
        BlowfishExpand(*state, salt);
        BlowfishExpand(*state, pass);
    }
    std::uint32_t words[kWords];
    // The magic text is read as eight big-endian 32-bit words.
    for (std::size_t i = 0; i < kWords; ++i) {
        words[i] = 0;
        for (std::size_t b = 0; b < 4; ++b)
            words[i] = (words[i] << 8) | static_cast<unsigned char>(kMagic[i * 4 + b]);
    }
    for (int i = 0; i < kExpansions; ++i)
        for (std::size_t w = 0; w < kWords; w += 2)
            BlowfishEncrypt(*state, words[w], words[w + 1]);
    // The words are written out little-endian, unlike how the magic was read.
    for (std::size_t i = 0; i < kWords; ++i)
        for (std::size_t b = 0; b < 4; ++b)
            out[i * 4 + b] = static_cast<unsigned char>(words[i] >> (8 * b));
    SecureErase(words, sizeof words);
}

} // namespace

SecureBytes BcryptPbkdf(std::string_view passphrase, std::string_view salt, unsigned rounds, std::size_t keySize)
{
    if (passphrase.empty() || salt.empty() || rounds < 1 || keySize < 1 || keySize > kBcryptPbkdfMostBytes ||
        salt.size() > (std::size_t{1} << 20))
        throw std::invalid_argument("bcrypt_pbkdf: arguments out of bounds");
    EnsureSodium();
    // Each output block gives its bytes to every stride-th place of the key.
    const std::size_t stride = (keySize + kBlockSize - 1) / kBlockSize;
    const std::size_t perBlock = (keySize + stride - 1) / stride;

    // The digests and blocks, together in guarded memory.
    SecureBytes work(2 * kShaSize + 2 * kBlockSize);
    unsigned char* const shaPass = work.Data();
    unsigned char* const shaSalt = shaPass + kShaSize;
    unsigned char* const block = shaSalt + kShaSize;
    unsigned char* const sum = block + kBlockSize;
    Sha512(passphrase, shaPass);

    SecureBytes key(keySize);
    std::string countedSalt(salt);
    // Four bytes are added for the counter, rewritten for each block, starting at 1.
    countedSalt.resize(salt.size() + 4);
    for (std::size_t count = 1; count <= stride; ++count) {
        for (std::size_t b = 0; b < 4; ++b)
            countedSalt[salt.size() + b] = static_cast<char>(count >> (24 - 8 * b)); // big-endian
        Sha512(countedSalt, shaSalt);
        BcryptHash(shaPass, shaSalt, block);
        std::memcpy(sum, block, kBlockSize);
        for (unsigned r = 1; r < rounds; ++r) {
            // Later rounds hash the previous block, not the salt, to get the next salt digest.
            Sha512(Bytes(block, kBlockSize), shaSalt);
            BcryptHash(shaPass, shaSalt, block);
            for (std::size_t i = 0; i < kBlockSize; ++i)
                sum[i] ^= block[i];
        }
        for (std::size_t i = 0; i < perBlock; ++i) {
            const std::size_t to = i * stride + (count - 1);
            // The last pass can run past the key: for keySize 33, stride is 2 and perBlock 17, so
            // block 2 stops at i 16, whose place would be 33.
            if (to >= keySize)
                break;
            key.Data()[to] = sum[i];
        }
    }
    return key;
}

} // namespace sigilo::protect
