#pragma once

#include "protect/SecureBytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The calls into libsodium that the age format needs, and nothing else.
namespace sigilo::protect {

inline constexpr std::size_t kKeySize = 32; // HKDF, HMAC and AEAD keys
inline constexpr std::size_t kTagSize = 16; // the AEAD's tag
inline constexpr std::size_t kAeadNonceSize = 12;
inline constexpr std::size_t kMacSize = 32;    // HMAC-SHA-256
inline constexpr std::size_t kX25519Size = 32; // its scalars and points

// Standard base64 (RFC 4648), padded or not, always canonical.
[[nodiscard]] std::string Base64(std::string_view bytes, bool padded);
// Decodes only canonical base64 (what Base64 gives back the same).
[[nodiscard]] std::optional<std::string> Unbase64(std::string_view text, bool padded);

// out: kMacSize bytes.
void HmacSha256(std::string_view key, std::string_view message, unsigned char* out);
// HKDF-SHA-256 (RFC 5869), 32 bytes out.
[[nodiscard]] SecureBytes Hkdf(std::string_view ikm, std::string_view salt, std::string_view info);
// The same into out, for a caller that holds its keys in memory it wipes
// (nothing allocated: a try of many stanzas).
void HkdfInto(std::string_view ikm, std::string_view salt, std::string_view info, unsigned char (&out)[kKeySize]);
// scrypt with r = 8, p = 1 and N = 2^logN, 32 bytes out. Throws
// std::bad_alloc when its memory cannot be had.
[[nodiscard]] SecureBytes ScryptKey(std::string_view passphrase, std::string_view salt, int logN);

// ChaCha20-Poly1305 (IETF). Seal writes in.size() + kTagSize bytes to out;
// Open writes in.size() - kTagSize and says whether the tag was right.
void Seal(const SecureBytes& key, const unsigned char (&nonce)[kAeadNonceSize], std::string_view in,
          unsigned char* out);
[[nodiscard]] bool Open(const SecureBytes& key, const unsigned char (&nonce)[kAeadNonceSize], std::string_view in,
                        unsigned char* out);
[[nodiscard]] bool Open(const unsigned char (&key)[kKeySize], const unsigned char (&nonce)[kAeadNonceSize],
                        std::string_view in, unsigned char* out);
// Whether Open would succeed, decrypting nothing: only the tag is computed.
[[nodiscard]] bool Authentic(const SecureBytes& key, const unsigned char (&nonce)[kAeadNonceSize], std::string_view in);

// X25519 (RFC 7748) of scalar and the base point: the public half.
[[nodiscard]] std::string X25519Base(const SecureBytes& scalar);
// X25519 of scalar and point (32 bytes each); nothing when the result is all
// zeros, as it is for a point of low order.
[[nodiscard]] std::optional<SecureBytes> X25519(const SecureBytes& scalar, std::string_view point);
// The same into out; false for all zeros.
[[nodiscard]] bool X25519Into(const SecureBytes& scalar, std::string_view point, unsigned char (&out)[kX25519Size]);

void RandomBytes(unsigned char* to, std::size_t size);
// Compares in constant time.
[[nodiscard]] bool SameBytes(std::string_view a, std::string_view b);

} // namespace sigilo::protect
