#pragma once

#include "protect/ScryptMix.h"
#include "protect/SecureBytes.h"

#include <cstddef>
#include <string_view>

namespace sigilo::protect {

// scrypt's work: p times over, a table of N = 2^logN blocks of 128 * r bytes.
struct ScryptCost {
    int logN = 0;
    std::size_t r = 8;
    std::size_t p = 1;
};

// scrypt (RFC 7914) of a passphrase and a salt, size bytes out. Takes
// 128 * r * 2^logN bytes of memory for the time of the call. Throws
// std::invalid_argument for a cost out of range (logN from 1 to 31, r and p
// from 1 with r * p below 2^30, size from 1 to 32 * (2^32 - 1)) and
// std::bad_alloc when the memory cannot be had.
SecureBytes DeriveScrypt(std::string_view passphrase, std::string_view salt, const ScryptCost& cost, std::size_t size,
                         SalsaKernel kernel = FastestSalsaKernel());

} // namespace sigilo::protect
