/*
 * Wraps libsodium for the age format: base64 that accepts only canonical text, HMAC-SHA-256 and a
 * one-block HKDF built on it, scrypt through DeriveScrypt, ChaCha20-Poly1305 sealing, opening and
 * tag-only checking, X25519, random bytes and constant-time comparison. Intermediate secrets such
 * as the HMAC state, the HKDF pseudorandom key and stack copies of derived keys are wiped with
 * sodium_memzero before each function returns. The static_asserts tie this header's sizes to
 * libsodium's constants, so a mismatch stops the build instead of corrupting buffers.
 */
#include "protect/AgeCrypto.h"

#include "protect/Scrypt.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace sigilo::protect {

static_assert(kTagSize == crypto_aead_chacha20poly1305_IETF_ABYTES);
static_assert(kAeadNonceSize == crypto_aead_chacha20poly1305_IETF_NPUBBYTES);
static_assert(kKeySize == crypto_aead_chacha20poly1305_IETF_KEYBYTES);
static_assert(kMacSize == crypto_auth_hmacsha256_BYTES);
static_assert(kX25519Size == crypto_scalarmult_BYTES && kX25519Size == crypto_scalarmult_SCALARBYTES);

namespace {

const unsigned char* U(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// An empty key or message is still a valid pointer here.
const unsigned char* NonNull(std::string_view s)
{
    static const unsigned char kNone = 0;
    // The length passed with it is 0 whenever this byte is used, so it is never read.
    return s.empty() ? &kNone : U(s);
}

int Variant(bool padded) { return padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING; }

} // namespace

std::string Base64(std::string_view bytes, bool padded)
{
    const int variant = Variant(padded);
    // The encoded length counts a terminating NUL, so the buffer is one longer than the text; for
    // 3 bytes padded it is 5, and the strlen below trims it back to 4.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), NonNull(bytes), bytes.size(), variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::string> Unbase64(std::string_view text, bool padded)
{
    // Every 4 letters hold at most 3 bytes, and the extra 3 cover an unpadded tail: 6 letters give
    // room for 6, and they decode to 4.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    // No characters are ignored, and parsing must stop exactly at the end of text, so trailing
    // junk fails.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, &end, Variant(padded)) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    // Re-encoding and comparing rejects any text that decodes but is not what Base64 would write,
    // so each byte string has exactly one accepted spelling.
    if (Base64(out, padded) != text)
        return std::nullopt;
    return out;
}

void HmacSha256(std::string_view key, std::string_view message, unsigned char* out)
{
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, NonNull(key), key.size());
    crypto_auth_hmacsha256_update(&st, NonNull(message), message.size());
    crypto_auth_hmacsha256_final(&st, out);
    sodium_memzero(&st, sizeof st);
}

void HkdfInto(std::string_view ikm, std::string_view salt, std::string_view info, unsigned char (&out)[kKeySize])
{
    // One block of expansion gives the 32 bytes.
    unsigned char prk[kKeySize];
    // Extract step: the salt is the HMAC key and ikm the message, as HKDF orders them.
    HmacSha256(salt, ikm, prk);
    crypto_auth_hmacsha256_state st;
    const unsigned char counter = 1;
    crypto_auth_hmacsha256_init(&st, prk, sizeof prk);
    crypto_auth_hmacsha256_update(&st, NonNull(info), info.size());
    // The counter byte 1 completes T(1) = HMAC(prk, info || 0x01), the first and only expansion
    // block.
    crypto_auth_hmacsha256_update(&st, &counter, 1);
    crypto_auth_hmacsha256_final(&st, out);
    sodium_memzero(&st, sizeof st);
    sodium_memzero(prk, sizeof prk);
}

SecureBytes Hkdf(std::string_view ikm, std::string_view salt, std::string_view info)
{
    unsigned char key[kKeySize];
    HkdfInto(ikm, salt, info, key);
    // The stack copy is zeroed once it is in SecureBytes.
    SecureBytes out = SecureBytes::Copy(std::string_view(reinterpret_cast<const char*>(key), sizeof key));
    sodium_memzero(key, sizeof key);
    return out;
}

SecureBytes ScryptKey(std::string_view passphrase, std::string_view salt, int logN)
{
    // Ours rather than libsodium's, which takes about a third longer.
    return DeriveScrypt(passphrase, salt, {logN, 8, 1}, kKeySize);
}

void Seal(const SecureBytes& key, const unsigned char (&nonce)[kAeadNonceSize], std::string_view in, unsigned char* out)
{
    unsigned long long len = 0;
    // No associated data; the written length is not needed since it is always in.size() +
    // kTagSize.
    crypto_aead_chacha20poly1305_ietf_encrypt(out, &len, NonNull(in), in.size(), nullptr, 0, nullptr, nonce,
                                              key.Data());
}

bool Open(const unsigned char (&key)[kKeySize], const unsigned char (&nonce)[kAeadNonceSize], std::string_view in,
          unsigned char* out)
{
    // Input shorter than a tag cannot carry one, so it fails before libsodium is called.
    if (in.size() < kTagSize)
        return false;
    unsigned long long len = 0;
    return crypto_aead_chacha20poly1305_ietf_decrypt(out, &len, nullptr, U(in), in.size(), nullptr, 0, nonce, key) ==
           0;
}

bool Open(const SecureBytes& key, const unsigned char (&nonce)[kAeadNonceSize], std::string_view in, unsigned char* out)
{
    // The size is checked before the cast that treats the buffer as a 32-byte array.
    if (key.Size() != kKeySize)
        throw std::invalid_argument("not an AEAD key");
    return Open(*reinterpret_cast<const unsigned char(*)[kKeySize]>(key.Data()), nonce, in, out);
}

bool Authentic(const SecureBytes& key, const unsigned char (&nonce)[kAeadNonceSize], std::string_view in)
{
    if (in.size() < kTagSize)
        return false;
    // The last kTagSize bytes are the tag: with 40 bytes in, 24 are ciphertext and 16 the tag.
    const std::size_t len = in.size() - kTagSize;
    // Without a place for the plaintext, libsodium only checks the tag.
    return crypto_aead_chacha20poly1305_ietf_decrypt_detached(nullptr, nullptr, U(in), len, U(in) + len, nullptr, 0,
                                                              nonce, key.Data()) == 0;
}

std::string X25519Base(const SecureBytes& scalar)
{
    EnsureSodium();
    std::string point(kX25519Size, '\0');
    // The size test short-circuits, so libsodium never reads a scalar of the wrong length.
    if (scalar.Size() != kX25519Size ||
        crypto_scalarmult_base(reinterpret_cast<unsigned char*>(point.data()), scalar.Data()) != 0)
        throw std::invalid_argument("not an X25519 scalar");
    return point;
}

bool X25519Into(const SecureBytes& scalar, std::string_view point, unsigned char (&out)[kX25519Size])
{
    EnsureSodium();
    if (scalar.Size() != kX25519Size || point.size() != kX25519Size)
        throw std::invalid_argument("not an X25519 scalar and point");
    // libsodium's crypto_scalarmult returns nonzero when the shared result is all zeros, which
    // becomes false here.
    return crypto_scalarmult(out, scalar.Data(), U(point)) == 0;
}

std::optional<SecureBytes> X25519(const SecureBytes& scalar, std::string_view point)
{
    SecureBytes out(kX25519Size);
    // The result is written straight into the SecureBytes, which is dropped when the result was
    // all zeros.
    if (!X25519Into(scalar, point, *reinterpret_cast<unsigned char(*)[kX25519Size]>(out.Data())))
        return std::nullopt;
    return out;
}

void RandomBytes(unsigned char* to, std::size_t size)
{
    EnsureSodium();
    randombytes_buf(to, size);
}

bool SameBytes(std::string_view a, std::string_view b)
{
    // Lengths are compared first, not in constant time; only contents of equal length are compared
    // in constant time, and two empty strings are equal without the call.
    return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace sigilo::protect
