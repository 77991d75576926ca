#include "protect/ScryptMix.h"

#include "protect/SecureBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sigilo::protect {
namespace {

using Word = std::uint32_t;
constexpr std::size_t kStateWords = 16; // one Salsa20 state, 64 bytes

Word Load32(const unsigned char* p) { return Word{p[0]} | Word{p[1]} << 8 | Word{p[2]} << 16 | Word{p[3]} << 24; }

void Store32(unsigned char* p, Word w)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(w >> (8 * i));
}

// Salsa20/8 in plain C++, the words in their own order. The sixteen words
// stay in registers through a whole BlockMix, and the state the rounds began
// from waits in the output block: the four quarter-rounds of a round run
// side by side, close to their latency of three cycles a step, where the
// SSE2 kernel has one chain of four (and on AMD's Zen 5, whose vector
// operations take two cycles each, of eight): there this one is more than
// twice as fast.
struct PortableKernel {
    static constexpr std::array<std::size_t, kStateWords> kOrder = {0, 1, 2,  3,  4,  5,  6,  7,
                                                                    8, 9, 10, 11, 12, 13, 14, 15};
    using State = std::array<Word, kStateWords>;

    [[gnu::always_inline]] static void Quarter(Word& a, Word& b, Word& c, Word& d)
    {
        b ^= std::rotl(a + d, 7);
        c ^= std::rotl(b + a, 9);
        d ^= std::rotl(c + b, 13);
        a ^= std::rotl(d + c, 18);
    }

    // The rounds of x, then x plus the state they began from, kept at out.
    [[gnu::always_inline]] static void Salsa(State& x, Word* out)
    {
        for (std::size_t k = 0; k < kStateWords; ++k)
            out[k] = x[k];
        for (int round = 0; round < 8; round += 2) {
            Quarter(x[0], x[4], x[8], x[12]);
            Quarter(x[5], x[9], x[13], x[1]);
            Quarter(x[10], x[14], x[2], x[6]);
            Quarter(x[15], x[3], x[7], x[11]);
            Quarter(x[0], x[1], x[2], x[3]);
            Quarter(x[5], x[6], x[7], x[4]);
            Quarter(x[10], x[11], x[8], x[9]);
            Quarter(x[15], x[12], x[13], x[14]);
        }
        for (std::size_t k = 0; k < kStateWords; ++k) {
            x[k] += out[k];
            out[k] = x[k];
        }
    }

    // BlockMix of in, xored with v first when kXor, into out.
    template <bool kXor>
    static void Mix(const Word* in, const Word* v, Word* out, std::size_t r)
    {
        const auto word = [&](std::size_t i) {
            if constexpr (kXor)
                return in[i] ^ v[i];
            else
                return in[i];
        };
        State x{};
        const std::size_t last = (2 * r - 1) * kStateWords;
        for (std::size_t k = 0; k < kStateWords; ++k)
            x[k] = word(last + k);
        for (std::size_t i = 0; i < 2 * r; ++i) {
            for (std::size_t k = 0; k < kStateWords; ++k)
                x[k] ^= word(i * kStateWords + k);
            Salsa(x, out + (i / 2 + (i % 2) * r) * kStateWords);
        }
    }
};

#if defined(__SSE2__)
// Salsa20/8 with the four quarter-rounds of a round side by side in four
// registers. A state is stored so that register q, lane k holds word
// 5 * (4q + k) mod 16: the column rounds then need no shuffle at all, and
// each row round three lane turns.
struct Sse2Kernel {
    static constexpr std::array<std::size_t, kStateWords> kOrder = {0, 5,  10, 15, 4,  9, 14, 3,
                                                                    8, 13, 2,  7,  12, 1, 6,  11};

    template <int n>
    static __m128i XorRotl(__m128i x, __m128i t)
    {
        return _mm_xor_si128(_mm_xor_si128(x, _mm_slli_epi32(t, n)), _mm_srli_epi32(t, 32 - n));
    }

    // The state in locals, so that it stays in registers even where this is
    // not inlined (through the references it would have to go to memory).
    static void Salsa(__m128i& a0, __m128i& b0, __m128i& c0, __m128i& d0)
    {
        __m128i a = a0, b = b0, c = c0, d = d0;
        for (int round = 0; round < 8; round += 2) {
            b = XorRotl<7>(b, _mm_add_epi32(a, d));
            c = XorRotl<9>(c, _mm_add_epi32(b, a));
            d = XorRotl<13>(d, _mm_add_epi32(c, b));
            a = XorRotl<18>(a, _mm_add_epi32(d, c));
            b = _mm_shuffle_epi32(b, 0x93);
            c = _mm_shuffle_epi32(c, 0x4E);
            d = _mm_shuffle_epi32(d, 0x39);
            d = XorRotl<7>(d, _mm_add_epi32(a, b));
            c = XorRotl<9>(c, _mm_add_epi32(d, a));
            b = XorRotl<13>(b, _mm_add_epi32(c, d));
            a = XorRotl<18>(a, _mm_add_epi32(b, c));
            b = _mm_shuffle_epi32(b, 0x39);
            c = _mm_shuffle_epi32(c, 0x4E);
            d = _mm_shuffle_epi32(d, 0x93);
        }
        a0 = _mm_add_epi32(a, a0);
        b0 = _mm_add_epi32(b, b0);
        c0 = _mm_add_epi32(c, c0);
        d0 = _mm_add_epi32(d, d0);
    }

    template <bool kXor>
    static void Mix(const Word* in, const Word* v, Word* out, std::size_t r)
    {
        const auto* from = reinterpret_cast<const __m128i*>(in);
        const auto* with = reinterpret_cast<const __m128i*>(v);
        auto* to = reinterpret_cast<__m128i*>(out);
        const auto load = [&](std::size_t q) {
            const __m128i x = _mm_loadu_si128(from + q);
            if constexpr (kXor)
                return _mm_xor_si128(x, _mm_loadu_si128(with + q));
            else
                return x;
        };
        const std::size_t last = (2 * r - 1) * 4;
        __m128i a = load(last), b = load(last + 1), c = load(last + 2), d = load(last + 3);
        for (std::size_t i = 0; i < 2 * r; ++i) {
            a = _mm_xor_si128(a, load(4 * i));
            b = _mm_xor_si128(b, load(4 * i + 1));
            c = _mm_xor_si128(c, load(4 * i + 2));
            d = _mm_xor_si128(d, load(4 * i + 3));
            Salsa(a, b, c, d);
            __m128i* at = to + (i / 2 + (i % 2) * r) * 4;
            _mm_storeu_si128(at, a);
            _mm_storeu_si128(at + 1, b);
            _mm_storeu_si128(at + 2, c);
            _mm_storeu_si128(at + 3, d);
        }
    }
};
#endif

template <class Kernel>
void RoMixWith(unsigned char* block, std::size_t r, std::size_t n, Word* work)
{
    const std::size_t words = 32 * r;
    Word* v = work;
    Word* x = work + n * words;
    Word* y = x + words;
    for (std::size_t i = 0; i < words; i += kStateWords)
        for (std::size_t k = 0; k < kStateWords; ++k)
            x[i + k] = Load32(block + 4 * (i + Kernel::kOrder[k]));

    // The table: each block the mix of the one before it.
    std::copy_n(x, words, v);
    for (std::size_t i = 0; i + 1 < n; ++i)
        Kernel::template Mix<false>(v + i * words, nullptr, v + (i + 1) * words, r);
    Kernel::template Mix<false>(v + (n - 1) * words, nullptr, x, r);

    // Then n visits to the table where the block itself points, x and y in
    // turn. The whole block visited is asked for at once, as soon as it is
    // known: its lines then come from memory side by side, not one by one as
    // the mix reaches them.
    const std::size_t last = (2 * r - 1) * kStateWords;
    const auto visit = [&](const Word* from) {
        const Word* at = v + (from[last] & (n - 1)) * words;
        for (std::size_t k = 0; k < words; k += kStateWords)
            __builtin_prefetch(at + k);
        return at;
    };
    for (std::size_t i = 0; i < n; i += 2) {
        Kernel::template Mix<true>(x, visit(x), y, r);
        Kernel::template Mix<true>(y, visit(y), x, r);
    }

    for (std::size_t i = 0; i < words; i += kStateWords)
        for (std::size_t k = 0; k < kStateWords; ++k)
            Store32(block + 4 * (i + Kernel::kOrder[k]), x[i + k]);
    SecureErase(x, 2 * words * sizeof(Word));
}

} // namespace

std::vector<SalsaKernel> SalsaKernels()
{
#if defined(__SSE2__)
    return {SalsaKernel::Portable, SalsaKernel::Sse2};
#else
    return {SalsaKernel::Portable};
#endif
}

SalsaKernel FastestSalsaKernel()
{
    // Which kernel is faster depends on the core (the latency of its vector
    // operations), so each is timed once on a table that stays in the cache,
    // in turn, and the best time of each counts. About a millisecond.
    static const SalsaKernel fastest = [] {
        const std::vector<SalsaKernel> kernels = SalsaKernels();
        if (kernels.size() == 1)
            return kernels.front();
        constexpr int kLogN = 5;
        constexpr std::size_t kR = 8;
        std::vector<Word> work(RoMixWords(std::size_t{1} << kLogN, kR));
        std::vector<unsigned char> block(128 * kR, 0x5c);
        std::vector<double> best(kernels.size(), 1e9);
        for (int trial = 0; trial < 5; ++trial)
            for (std::size_t k = 0; k < kernels.size(); ++k) {
                const auto start = std::chrono::steady_clock::now();
                RoMix(block.data(), kR, kLogN, work.data(), kernels[k]);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                best[k] = std::min(best[k], took.count());
            }
        return kernels[static_cast<std::size_t>(std::min_element(best.begin(), best.end()) - best.begin())];
    }();
    return fastest;
}

std::size_t RoMixWords(std::size_t n, std::size_t r) { return (n + 2) * 32 * r; }

void RoMix(unsigned char* block, std::size_t r, int logN, Word* work, SalsaKernel kernel)
{
    const std::size_t n = std::size_t{1} << logN;
    switch (kernel) {
    case SalsaKernel::Portable: RoMixWith<PortableKernel>(block, r, n, work); return;
    case SalsaKernel::Sse2:
#if defined(__SSE2__)
        RoMixWith<Sse2Kernel>(block, r, n, work);
        return;
#else
        break;
#endif
    }
    throw std::invalid_argument("esta máquina no tiene ese núcleo de Salsa20/8");
}

} // namespace sigilo::protect
