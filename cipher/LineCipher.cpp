#include "LineCipher.h"

#include <algorithm>
#include <cstddef>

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
    const std::size_t len = line.size();
    std::string out(len, '\0');
    const Byte* in = Bytes(line);
    Byte* o = Bytes(out);

    const Byte phase = PhaseDelta(params_, index);
    const auto onEven = static_cast<Byte>(Low8(params_.EvenShift) + phase);
    const auto onOdd = static_cast<Byte>(phase - Low8(params_.OddShift));
    // Reverse, parity shift and phase shift in one pass.
    for (std::size_t i = 0; i < len; ++i) {
        const Byte b = in[len - 1 - i];
        o[i] = static_cast<Byte>(b + ((b & 1u) ? onOdd : onEven));
    }
    const std::size_t tweaked = std::min(len, kTweakedPositions);
    for (std::size_t i = 0; i < tweaked; ++i)
        o[i] = static_cast<Byte>(o[i] + TweakDelta(i + 1));
    return out;
}

std::string LineCipher::DecryptLine(std::string_view line, std::uint64_t index) const
{
    const std::size_t len = line.size();
    std::string out(len, '\0');
    const Byte* in = Bytes(line);
    Byte* o = Bytes(out);

    // Undo the phase shift while reversing: o[q] comes from in[len - 1 - q].
    const auto undoPhase = static_cast<Byte>(-PhaseDelta(params_, index));
    for (std::size_t q = 0; q < len; ++q)
        o[q] = static_cast<Byte>(in[len - 1 - q] + undoPhase);
    // Undo the position tweak of enciphered positions 1..15, which now sit at
    // the end of the reversed line.
    const std::size_t tweaked = std::min(len, kTweakedPositions);
    for (std::size_t p = 1; p <= tweaked; ++p)
        o[len - p] = static_cast<Byte>(o[len - p] - TweakDelta(p));
    // Undo the parity shift; the parity is read before the change.
    const auto onEven = static_cast<Byte>(-Low8(params_.EvenShift));
    const Byte onOdd = Low8(params_.OddShift);
    for (std::size_t q = 0; q < len; ++q)
        o[q] = static_cast<Byte>(o[q] + ((o[q] & 1u) ? onOdd : onEven));
    return out;
}

} // namespace sigilo
