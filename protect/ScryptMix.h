#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigilo::protect {

// How the Salsa20/8 core is computed. Every kernel gives the same bytes.
enum class SalsaKernel {
    Portable, // plain C++, any machine
    Sse2,     // x86-64 vector registers, four quarter-rounds at once
};

// The kernels this build can run here.
std::vector<SalsaKernel> SalsaKernels();
// The one of them that ran fastest here, timed once, the first time asked.
SalsaKernel FastestSalsaKernel();

// Words of work memory RoMix needs: the table of n blocks and two more.
std::size_t RoMixWords(std::size_t n, std::size_t r);

// scrypt's ROMix (RFC 7914) of one block of 128 * r bytes, in place, with
// n = 2^logN and work holding RoMixWords(n, r) words. Its two working blocks
// are wiped; the table is left to the caller.
void RoMix(unsigned char* block, std::size_t r, int logN, std::uint32_t* work, SalsaKernel kernel);

} // namespace sigilo::protect
