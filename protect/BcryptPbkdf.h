#pragma once

#include "protect/SecureBytes.h"

#include <cstddef>
#include <string_view>

// OpenSSH's bcrypt_pbkdf, the key derivation of its encrypted private keys:
// PBKDF2's loop with bcrypt's Blowfish schedule over SHA-512 as the
// pseudorandom function, its output bytes spread across the blocks.
namespace sigilo::protect {

// The most output it gives (32 blocks of 32 bytes).
inline constexpr std::size_t kBcryptPbkdfMostBytes = 1024;

// keySize bytes from passphrase and salt (neither empty) over rounds (at
// least 1) in guarded memory. Throws std::invalid_argument for arguments
// out of those bounds.
[[nodiscard]] SecureBytes BcryptPbkdf(std::string_view passphrase, std::string_view salt, unsigned rounds,
                                      std::size_t keySize);

} // namespace sigilo::protect
