#pragma once

#include "protect/SecureBytes.h"

#include <cstddef>
#include <string_view>

// Bech32 (BIP 173, with Bech32's checksum, not Bech32m's): the text form of
// age's recipients and identities. The texts are kept in guarded memory,
// since an identity's is its secret.
namespace sigilo::protect {

// The longest text BIP 173 allows.
inline constexpr std::size_t kBech32MaxLength = 90;

// prefix (the human-readable part, without the separator 1) and data in
// 8-bit bytes; lowercase, or uppercase when upper.
[[nodiscard]] SecureBytes Bech32Encode(std::string_view prefix, std::string_view data, bool upper);

// The 8-bit data of text, whose prefix must be prefix (in either case), and
// no longer than maxLength. Throws KeyError: Character, MixedCase, Length,
// Prefix or Checksum.
[[nodiscard]] SecureBytes Bech32Decode(std::string_view text, std::string_view prefix,
                                       std::size_t maxLength = kBech32MaxLength);

} // namespace sigilo::protect
