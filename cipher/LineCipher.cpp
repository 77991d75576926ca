#include "cipher/LineCipher.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace sigilo {

static_assert(SIGILO_DEFAULT_EVEN_SHIFT % 2 == 0, "the default EvenShift must be even");
static_assert(SIGILO_DEFAULT_ODD_SHIFT % 2 == 0, "the default OddShift must be even");

namespace {

using Byte = unsigned char;

// Only the low 8 bits of a shift take part; all byte arithmetic wraps mod 256.
constexpr Byte Low8(std::int32_t v) { return static_cast<Byte>(static_cast<std::uint32_t>(v) & 0xFFu); }

// Amount added to every byte by the phase step of EncryptLine.
Byte PhaseDelta(const CipherParams& p, std::uint64_t index)
{
    switch (index & 3u) {
    case 0: return static_cast<Byte>(-Low8(p.PhaseShift1));
    case 1: return Low8(p.PhaseShift2);
    case 2: return Low8(p.PhaseShift1);
    default: return static_cast<Byte>(-Low8(p.PhaseShift2));
    }
}

// Amount added by the position tweak at 1-based position p (p <= 15):
// odd positions lose 2p, even ones gain p.
constexpr Byte TweakDelta(std::size_t p)
{
    return (p % 2 == 1) ? static_cast<Byte>(-static_cast<int>(2 * p)) : static_cast<Byte>(p);
}

constexpr std::size_t kTweakedPositions = 15;

Byte* Bytes(std::string& s) { return reinterpret_cast<Byte*>(s.data()); }
const Byte* Bytes(std::string_view s) { return reinterpret_cast<const Byte*>(s.data()); }

// Sixteen bytes at a time, in GCC/Clang vector types (plain SSE2 on x86-64).
using V16 = Byte __attribute__((vector_size(16)));
using V2x64 = std::uint64_t __attribute__((vector_size(16)));

// The 16 bytes before end, reversed.
V16 LoadReversed(const Byte* end)
{
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    std::memcpy(&hi, end - 8, 8);
    std::memcpy(&lo, end - 16, 8);
    const V2x64 words = {__builtin_bswap64(hi), __builtin_bswap64(lo)};
    return std::bit_cast<V16>(words);
}

// The position tweak of enciphered positions 1..16 (16 is left alone), in
// order and reversed, as vectors.
// clang-format off
constexpr V16 kTweak = {TweakDelta(1),  TweakDelta(2),  TweakDelta(3),  TweakDelta(4),
                        TweakDelta(5),  TweakDelta(6),  TweakDelta(7),  TweakDelta(8),
                        TweakDelta(9),  TweakDelta(10), TweakDelta(11), TweakDelta(12),
                        TweakDelta(13), TweakDelta(14), TweakDelta(15), 0};
constexpr V16 kTweakReversed = {0,              TweakDelta(15), TweakDelta(14), TweakDelta(13),
                                TweakDelta(12), TweakDelta(11), TweakDelta(10), TweakDelta(9),
                                TweakDelta(8),  TweakDelta(7),  TweakDelta(6),  TweakDelta(5),
                                TweakDelta(4),  TweakDelta(3),  TweakDelta(2),  TweakDelta(1)};
// clang-format on

// v + onEven or v + onOdd, byte by byte, by the parity of each byte of v.
V16 ShiftByParity(V16 v, Byte onEven, Byte onOdd)
{
    const V16 odd = -(v & 1); // 0xFF where odd
    return v + ((V16{} + onEven) ^ ((V16{} + static_cast<Byte>(onEven ^ onOdd)) & odd));
}

// out[i] = b + onEven or b + onOdd by the parity of b, where b is
// in[len - 1 - i] + pre.
void ReverseAndShift(const Byte* in, Byte* out, std::size_t len, Byte pre, Byte onEven, Byte onOdd)
{
    std::size_t i = 0;
    const V16 first = V16{} + pre;
    for (; i + 16 <= len; i += 16) {
        const V16 v = ShiftByParity(LoadReversed(in + len - i) + first, onEven, onOdd);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < len; ++i) {
        const auto b = static_cast<Byte>(in[len - 1 - i] + pre);
        out[i] = static_cast<Byte>(b + ((b & 1u) ? onOdd : onEven));
    }
}

// The same in place: p[i] becomes the shifted p[len - 1 - i]. Sixteen bytes
// from each end at a time; the last 16 to 64 bytes in the middle are all
// loaded before any is stored, so where the loads overlap they store the
// same bytes.
void ReverseAndShiftInPlace(Byte* p, std::size_t len, Byte pre, Byte onEven, Byte onOdd)
{
    const V16 first = V16{} + pre;
    const auto shift = [&](const Byte* end) { return ShiftByParity(LoadReversed(end) + first, onEven, onOdd); };
    const auto store = [](Byte* to, V16 v) { std::memcpy(to, &v, sizeof v); };
    std::size_t i = 0;
    std::size_t j = len;
    while (j - i > 64) {
        const V16 front = shift(p + j);
        const V16 back = shift(p + i + 16);
        store(p + i, front);
        store(p + j - 16, back);
        i += 16;
        j -= 16;
    }
    if (j - i > 32) {
        const V16 a = shift(p + j);
        const V16 b = shift(p + j - 16);
        const V16 c = shift(p + i + 32);
        const V16 d = shift(p + i + 16);
        store(p + i, a);
        store(p + i + 16, b);
        store(p + j - 32, c);
        store(p + j - 16, d);
        return;
    }
    if (j - i >= 16) {
        const V16 front = shift(p + j);
        const V16 back = shift(p + i + 16);
        store(p + i, front);
        store(p + j - 16, back);
        return;
    }
    const auto one = [&](Byte b) {
        b = static_cast<Byte>(b + pre);
        return static_cast<Byte>(b + ((b & 1u) ? onOdd : onEven));
    };
    for (; i + 1 < j; ++i, --j) {
        const Byte a = p[i];
        p[i] = one(p[j - 1]);
        p[j - 1] = one(a);
    }
    if (i + 1 == j)
        p[i] = one(p[i]);
}

// Adds the position tweak (sign 1) or takes it away (sign -1) at the first
// 15 positions.
void Tweak(Byte* p, std::size_t len, int sign)
{
    if (len >= 16) {
        V16 v;
        std::memcpy(&v, p, sizeof v);
        v = sign > 0 ? v + kTweak : v - kTweak;
        std::memcpy(p, &v, sizeof v);
        return;
    }
    for (std::size_t i = 0; i < len; ++i)
        p[i] = static_cast<Byte>(sign > 0 ? p[i] + TweakDelta(i + 1) : p[i] - TweakDelta(i + 1));
}

} // namespace

CipherParams DefaultParams()
{
    return {SIGILO_DEFAULT_EVEN_SHIFT, SIGILO_DEFAULT_ODD_SHIFT, SIGILO_DEFAULT_PHASE_SHIFT1,
            SIGILO_DEFAULT_PHASE_SHIFT2};
}

void LineCipher::SetDefaultParams() { params_ = DefaultParams(); }

void LineCipher::DeriveParityShifts(std::string_view password)
{
    const auto n = static_cast<std::uint64_t>(password.size());
    auto even = static_cast<std::int32_t>((n * 20) % 11);
    auto odd = static_cast<std::int32_t>(n % 3);
    if (even % 2 != 0)
        ++even;
    if (odd % 2 != 0)
        ++odd;
    params_.EvenShift = even;
    params_.OddShift = odd;
}

void LineCipher::DeriveLineShifts(std::string_view password)
{
    // Every byte but the last counts; the last only adds to the length.
    std::uint64_t sum = 0;
    const Byte* b = Bytes(password);
    for (std::size_t i = 0; i + 1 < password.size(); ++i)
        sum += b[i];
    params_.PhaseShift1 = static_cast<std::int32_t>(sum % 7);
    params_.PhaseShift2 = static_cast<std::int32_t>((sum * 10) % 9);
}

std::string LineCipher::EncryptLine(std::string_view line, std::uint64_t index) const
{
    std::string out;
    EncryptLine(line, index, out);
    return out;
}

std::string LineCipher::DecryptLine(std::string_view line, std::uint64_t index) const
{
    std::string out;
    DecryptLine(line, index, out);
    return out;
}

void LineCipher::EncryptLine(std::string_view line, std::uint64_t index, std::string& out) const
{
    const std::size_t len = line.size();
    out.resize(len);
    Byte* o = Bytes(out);

    // Reverse, parity shift and phase shift in one pass.
    const Byte phase = PhaseDelta(params_, index);
    ReverseAndShift(Bytes(line), o, len, 0, static_cast<Byte>(Low8(params_.EvenShift) + phase),
                    static_cast<Byte>(phase - Low8(params_.OddShift)));
    if (len >= 16) {
        V16 v;
        std::memcpy(&v, o, sizeof v);
        v += kTweak;
        std::memcpy(o, &v, sizeof v);
        return;
    }
    for (std::size_t i = 0; i < std::min(len, kTweakedPositions); ++i)
        o[i] = static_cast<Byte>(o[i] + TweakDelta(i + 1));
}

void LineCipher::DecryptLine(std::string_view line, std::uint64_t index, std::string& out) const
{
    const std::size_t len = line.size();
    out.resize(len);
    const Byte* in = Bytes(line);
    Byte* o = Bytes(out);

    // out[q] comes from in[len - 1 - q]: undo the phase shift, then (for the
    // first 15 enciphered positions) the position tweak, then the parity
    // shift, whose parity is read before it is undone.
    const auto undoPhase = static_cast<Byte>(-PhaseDelta(params_, index));
    const auto onEven = static_cast<Byte>(-Low8(params_.EvenShift));
    const Byte onOdd = Low8(params_.OddShift);
    if (len >= 16) {
        // The last 16 bytes come from the first 16 enciphered ones.
        ReverseAndShift(in + 16, o, len - 16, undoPhase, onEven, onOdd);
        const V16 v = ShiftByParity(LoadReversed(in + 16) + undoPhase - kTweakReversed, onEven, onOdd);
        std::memcpy(o + len - 16, &v, sizeof v);
        return;
    }
    const std::size_t tweaked = std::min(len, kTweakedPositions);
    ReverseAndShift(in + tweaked, o, len - tweaked, undoPhase, onEven, onOdd);
    for (std::size_t p = 1; p <= tweaked; ++p) {
        const auto b = static_cast<Byte>(in[p - 1] + undoPhase - TweakDelta(p));
        o[len - p] = static_cast<Byte>(b + ((b & 1u) ? onOdd : onEven));
    }
}

void LineCipher::EncryptInPlace(std::string& line, std::uint64_t index) const
{
    const Byte phase = PhaseDelta(params_, index);
    ReverseAndShiftInPlace(Bytes(line), line.size(), 0, static_cast<Byte>(Low8(params_.EvenShift) + phase),
                           static_cast<Byte>(phase - Low8(params_.OddShift)));
    Tweak(Bytes(line), line.size(), 1);
}

void LineCipher::DecryptInPlace(std::string& line, std::uint64_t index) const
{
    // The tweak first, as it was added last; the rest is one pass.
    Tweak(Bytes(line), line.size(), -1);
    ReverseAndShiftInPlace(Bytes(line), line.size(), static_cast<Byte>(-PhaseDelta(params_, index)),
                           static_cast<Byte>(-Low8(params_.EvenShift)), Low8(params_.OddShift));
}

} // namespace sigilo
