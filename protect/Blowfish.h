#pragma once

#include <cstdint>
#include <string_view>

// Blowfish as bcrypt uses it: the block cipher, its key schedule and
// bcrypt's salted expansion of that schedule (the "expensive key schedule").
// Only BcryptPbkdf uses it; nothing here is a cipher for documents.
namespace sigilo::protect {

struct BlowfishState {
    std::uint32_t p[18];
    std::uint32_t s[4][256];
};

// The state every key schedule starts from (the digits of pi).
extern const BlowfishState kBlowfishPi;

// Encrypts one 64-bit block, given as its two big-endian halves.
void BlowfishEncrypt(const BlowfishState& state, std::uint32_t& left, std::uint32_t& right);

// Mixes key (taken cyclically, not empty) into the state, then rewrites the
// P-array and S-boxes with the cipher itself. From kBlowfishPi this is
// Blowfish's own key schedule.
void BlowfishExpand(BlowfishState& state, std::string_view key);

// The same, with salt (taken cyclically, not empty) mixed into every block
// encrypted along the way.
void BlowfishExpandSalted(BlowfishState& state, std::string_view salt, std::string_view key);

} // namespace sigilo::protect
