/*
 * Checks LineCipher against shipped defaults, hand-worked vectors, the per-position tweak, the
 * phase chosen by the line index modulo four, masking of shifts to eight bits, password derivation
 * and round trips. A byte-by-byte reference encoder is compared with the library's vector code,
 * and the in-place forms are compared with the copying ones. Worked expectations all assume the
 * default set (4, 6, 12, 5).
 */
#include "cipher/LineCipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using sigilo::CipherParams;
using sigilo::LineCipher;

namespace {

// Builds a string from byte values, for lines holding bytes that cannot be typed as text.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// A cipher with the given set, returned by value so tests can hold it const.
LineCipher WithParams(CipherParams p)
{
    LineCipher c;
    c.SetParams(p);
    return c;
}

} // namespace

// SetDefaultParams must restore the shipped set even after other parameters were set.
TEST(LineCipher, ShippedDefaultSet)
{
    EXPECT_EQ(sigilo::DefaultParams(), (CipherParams{4, 6, 12, 5}));
    LineCipher c;
    c.SetParams({1, 2, 3, 4});
    c.SetDefaultParams();
    EXPECT_EQ(c.Params(), (CipherParams{4, 6, 12, 5}));
}

// Worked by hand with the default set (4, 6, 12, 5).
struct Worked {
    std::string plain;
    std::uint64_t index;
    std::string enciphered;
};

// Names a case by its plaintext and index only, so failure output stays short.
void PrintTo(const Worked& c, std::ostream* os) { *os << testing::PrintToString(c.plain) << " @" << c.index; }

class LineCipherWorked : public testing::TestWithParam<Worked> {};

TEST_P(LineCipherWorked, EncryptsAndDecrypts)
{
    const Worked& w = GetParam();
    LineCipher c;
    EXPECT_EQ(c.EncryptLine(w.plain, w.index), w.enciphered);
    EXPECT_EQ(c.DecryptLine(w.enciphered, w.index), w.plain);
}

// Tracing "AB" at index 0: reversed 42 41; 42 is even so +4 gives 46, 41 is odd so -6 gives 3B;
// phase 0 subtracts 12, giving 3A 2F; position 1 subtracts 2 (38, '8') and position 2 adds 2 (31,
// '1'), so "81". Indexes 4 and 65538 repeat phases 0 and 2.
INSTANTIATE_TEST_SUITE_P(ByHand, LineCipherWorked,
                         testing::Values(
                             // "AB" reversed is 42 41; parity gives 46 3B; then the phase, then -2 and +2.
                             Worked{"AB", 0, "81"}, Worked{"AB", 1, "IB"}, Worked{"AB", 2, "PI"}, Worked{"AB", 3, "?8"},
                             Worked{"AB", 4, "81"}, Worked{"AB", 65536 + 2, "PI"},
                             // One byte: 0x61 odd -6, -12, -2.
                             Worked{"a", 0, "M"},
                             // Wrap-around below zero: 0 + 4 - 12 - 2.
                             Worked{Bytes({0x00}), 0, Bytes({0xF6})},
                             // Wrap-around above 255: 0xFE + 4 + 12 - 2 (phase 2).
                             Worked{Bytes({0xFE}), 2, Bytes({0x0C})}, Worked{"", 0, ""}, Worked{"", 3, ""}));

// Positions count from 1 after reversal; odd ones up to 15 lose twice their position, even ones
// gain it, and from 16 on nothing is added.
TEST(LineCipher, PositionTweakStopsAtFifteen)
{
    LineCipher c;
    const std::string out = c.EncryptLine("0123456789ABCDEF", 1);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[0], 'M');     // 'F' +4 +5 -2
    EXPECT_EQ(out[1], 'F');     // 'E' -6 +5 +2
    EXPECT_EQ(out[14], '\x12'); // '1' -6 +5 -30
    EXPECT_EQ(out[15], '9');    // '0' +4 +5, not tweaked

    // Changing only the first plain byte changes only the last enciphered byte.
    const std::string other = c.EncryptLine("X123456789ABCDEF", 1);
    // Bytes do not mix: reversal moves the first plain byte to position 16, which is untweaked, so
    // the other fifteen bytes stay equal.
    EXPECT_EQ(other.substr(0, 15), out.substr(0, 15));
    EXPECT_NE(other[15], out[15]);
}

TEST(LineCipher, PhaseDependsOnIndexModuloFour)
{
    LineCipher c;
    const std::string line = "El mismo texto en varias lineas";
    EXPECT_EQ(c.EncryptLine(line, 0), c.EncryptLine(line, 4));
    // 1u << 20 | 1 is 1 modulo 4, so it falls in the same phase as index 1.
    EXPECT_EQ(c.EncryptLine(line, 1), c.EncryptLine(line, 1u << 20 | 1));
    EXPECT_NE(c.EncryptLine(line, 0), c.EncryptLine(line, 2));
    // Deciphering with the wrong phase must not give the line back.
    EXPECT_NE(c.DecryptLine(c.EncryptLine(line, 0), 1), line);
}

// Each shift is used modulo 256: 260 -> 4, -506 -> 6, 1036 -> 12, -251 -> 5.
TEST(LineCipher, OnlyLowEightBitsOfShiftsCount)
{
    const std::string line = "abc xyz";
    EXPECT_EQ(WithParams({4 + 256, 6 - 512, 12 + 1024, 5 - 256}).EncryptLine(line, 3),
              WithParams({4, 6, 12, 5}).EncryptLine(line, 3));
}

TEST(LineCipher, RoundTripsEveryPhaseManyParamsAndLengths)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> shift(-300, 300);
    for (int set = 0; set < 200; ++set) {
        // Even and odd shifts are doubled so they stay even; an even shift keeps each byte's
        // parity, which deciphering relies on to tell which shift was applied.
        const CipherParams p{2 * shift(rng), 2 * shift(rng), shift(rng), shift(rng)};
        const LineCipher c = WithParams(p);
        // Lengths around 15 and 16 straddle the end of the position tweak.
        for (std::size_t len : {0u, 1u, 2u, 14u, 15u, 16u, 17u, 81u}) {
            std::string line(len, '\0');
            for (char& ch : line)
                ch = static_cast<char>(byte(rng));
            // Every phase, since the index only matters modulo four.
            for (std::uint64_t index = 0; index < 4; ++index) {
                const std::string enc = c.EncryptLine(line, index);
                ASSERT_EQ(enc.size(), len);
                ASSERT_EQ(c.DecryptLine(enc, index), line) << "set " << set << " len " << len;
            }
        }
    }
}

TEST(LineCipher, LongLinesRoundTripWhole)
{
    // Longer than any 16-bit counter could hold.
    std::string line(200000, '\0');
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char>((i * 7919) & 0xFF);
    LineCipher c;
    const std::string enc = c.EncryptLine(line, 2);
    EXPECT_EQ(enc.size(), line.size());
    EXPECT_EQ(c.DecryptLine(enc, 2), line);
    // The first plain byte ends up, only parity- and phase-shifted, at the end.
    EXPECT_EQ(static_cast<unsigned char>(enc.back()), static_cast<unsigned char>(line[0] + 4 + 12));
}

struct Derived {
    std::string password;
    CipherParams params;
};

void PrintTo(const Derived& c, std::ostream* os) { *os << testing::PrintToString(c.password); }

class LineCipherDerive : public testing::TestWithParam<Derived> {};

// Both derivations are run, since the parity and line shifts come from separate calls.
TEST_P(LineCipherDerive, GivesTheParameterSet)
{
    LineCipher c;
    c.DeriveParityShifts(GetParam().password);
    c.DeriveLineShifts(GetParam().password);
    EXPECT_EQ(c.Params(), GetParam().params);
}

// Reading the cases: EvenShift is 20n mod 11 rounded up to even, OddShift is 0 when n is a
// multiple of 3 and 2 otherwise, and s sums every byte but the last, giving PhaseShift1 = s mod 7
// and PhaseShift2 = 10s mod 9.
INSTANTIATE_TEST_SUITE_P(ByHand, LineCipherDerive,
                         testing::Values(
                             // n=1: 20 mod 11 = 9 -> 10; 1 mod 3 = 1 -> 2; no bytes summed.
                             Derived{"x", {10, 2, 0, 0}},
                             // n=2: 40 mod 11 = 7 -> 8; s = 97: 97 mod 7 = 6, 970 mod 9 = 7.
                             Derived{"ab", {8, 2, 6, 7}},
                             // n=3: 60 mod 11 = 5 -> 6; OddShift 0; s = 195: 6 and 6.
                             Derived{"abc", {6, 0, 6, 6}},
                             // The last byte only counts towards the length.
                             Derived{"abZ", {6, 0, 6, 6}},
                             // Case matters elsewhere: s = 65 + 98 = 163: 163 mod 7 = 2, 163 mod 9 = 1.
                             Derived{"Abc", {6, 0, 2, 1}},
                             // n=11 gives EvenShift 0; s = 10 * '?' (63) = 630, a multiple of 63.
                             Derived{"??????????x", {0, 2, 0, 0}},
                             // Bytes above 127 count as unsigned: s = 0xF1 = 241: 241 mod 7 = 3, 241 mod 9 = 7.
                             Derived{"\xF1!", {8, 2, 3, 7}}));

TEST(LineCipherDerive, EvenShiftTableForEveryLengthModEleven)
{
    // Indexed by n mod 11; e.g. n = 4: 80 mod 11 = 3, rounded up to 4.
    const int expected[11] = {0, 10, 8, 6, 4, 2, 10, 8, 6, 4, 2};
    for (std::size_t n = 1; n <= 255; ++n) {
        LineCipher c;
        c.DeriveParityShifts(std::string(n, 'k'));
        EXPECT_EQ(c.Params().EvenShift, expected[n % 11]) << n;
        EXPECT_EQ(c.Params().OddShift, n % 3 == 0 ? 0 : 2) << n;
    }
}

TEST(LineCipherDerive, SameLengthAndSumDecipherEachOther)
{
    LineCipher a;
    LineCipher b;
    for (auto* pair : {&a, &b}) {
        // Both are seven bytes long, and their first six bytes are the same letters reordered, so
        // the sum s matches and the two derive one set.
        const std::string pw = pair == &a ? "Sesamo1" : "omaseS9"; // same bytes but the last, reordered
        pair->DeriveParityShifts(pw);
        pair->DeriveLineShifts(pw);
    }
    EXPECT_EQ(a.Params(), b.Params());
    EXPECT_EQ(b.DecryptLine(a.EncryptLine("mensaje secreto", 5), 5), "mensaje secreto");
}

namespace {

// The four steps one byte at a time, as written down, for comparison with
// the library's vector code.
std::string ReferenceEncrypt(std::string_view line, std::uint64_t index, const sigilo::CipherParams& p)
{
    // Keeps the two's-complement low byte of a shift, so -2 becomes 0xFE and 260 becomes 4.
    const auto low = [](std::int32_t v) { return static_cast<unsigned char>(static_cast<std::uint32_t>(v) & 0xFF); };
    const std::size_t len = line.size();
    std::string out(line.rbegin(), line.rend());
    for (std::size_t q = 0; q < len; ++q) {
        auto b = static_cast<unsigned char>(out[q]);
        // Parity is judged on the reversed byte before any shift is applied.
        b = (b % 2 == 0) ? static_cast<unsigned char>(b + low(p.EvenShift))
                         : static_cast<unsigned char>(b - low(p.OddShift));
        switch (index % 4) {
        case 0: b = static_cast<unsigned char>(b - low(p.PhaseShift1)); break;
        case 1: b = static_cast<unsigned char>(b + low(p.PhaseShift2)); break;
        case 2: b = static_cast<unsigned char>(b + low(p.PhaseShift1)); break;
        default: b = static_cast<unsigned char>(b - low(p.PhaseShift2)); break;
        }
        // Positions are 1-based; the tweak covers positions 1 to 15 only.
        const std::size_t pos = q + 1;
        if (pos <= 15)
            b = (pos % 2 == 1) ? static_cast<unsigned char>(b - 2 * pos) : static_cast<unsigned char>(b + pos);
        out[q] = static_cast<char>(b);
    }
    return out;
}

} // namespace

TEST(LineCipher, VectorCodeMatchesTheStepsByteByByte)
{
    std::mt19937_64 rng(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::int32_t> shift(-1000, 1000);
    for (int round = 0; round < 20; ++round) {
        sigilo::LineCipher cipher;
        // & ~1 clears the low bit, keeping the parity shifts even so the round trip holds.
        const sigilo::CipherParams params{shift(rng) & ~1, shift(rng) & ~1, shift(rng), shift(rng)};
        cipher.SetParams(params);
        for (std::size_t len = 0; len <= 100; ++len) {
            std::string line(len, '\0');
            for (char& c : line)
                c = static_cast<char>(byte(rng));
            // A full 64-bit index checks that only its value modulo four matters.
            const std::uint64_t index = rng();
            const std::string expected = ReferenceEncrypt(line, index, params);
            ASSERT_EQ(cipher.EncryptLine(line, index), expected) << "length " << len << " round " << round;
            ASSERT_EQ(cipher.DecryptLine(expected, index), line) << "length " << len << " round " << round;
        }
    }
}

// The same hand-worked vectors, run through the in-place forms.
TEST_P(LineCipherWorked, InPlaceGivesTheSame)
{
    const Worked& w = GetParam();
    LineCipher c;
    std::string line = w.plain;
    c.EncryptInPlace(line, w.index);
    EXPECT_EQ(line, w.enciphered);
    c.DecryptInPlace(line, w.index);
    EXPECT_EQ(line, w.plain);
}

TEST(LineCipher, InPlaceMatchesTheCopyingFormAtEveryLength)
{
    // Every length up to a few vectors, where the two ends meet in the
    // middle in every way, and some long ones.
    std::mt19937_64 rng(20261217);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::int32_t> shift(-1000, 1000);
    std::vector<std::size_t> lengths;
    for (std::size_t len = 0; len <= 130; ++len)
        lengths.push_back(len);
    // Long lengths, including ones just over 4096 and 65536, check the meeting of the two ends
    // well past the short range.
    lengths.insert(lengths.end(), {1000, 4095, 4096, 65537, 200003});
    for (int round = 0; round < 8; ++round) {
        const LineCipher c = WithParams({shift(rng) & ~1, shift(rng) & ~1, shift(rng), shift(rng)});
        for (const std::size_t len : lengths) {
            std::string line(len, '\0');
            for (char& ch : line)
                ch = static_cast<char>(byte(rng));
            const std::uint64_t index = rng();
            std::string inPlace = line;
            c.EncryptInPlace(inPlace, index);
            ASSERT_EQ(inPlace, c.EncryptLine(line, index)) << "length " << len << " round " << round;
            std::string back = line;
            c.DecryptInPlace(back, index);
            ASSERT_EQ(back, c.DecryptLine(line, index)) << "length " << len << " round " << round;
            // Deciphering the in-place result in place must give back the original line.
            c.DecryptInPlace(inPlace, index);
            ASSERT_EQ(inPlace, line) << "length " << len << " round " << round;
        }
    }
}
