/*
 * Converts between 8-bit data and Bech32 text with its six-character checksum. Both directions
 * regroup bits through a 12-bit accumulator, so bytes become 5-bit values, each one a character of
 * kCharset, and back again. A Checksum seeded from the prefix takes every value as it passes.
 * Encoding appends six characters taken from the running sum. Decoding also feeds those six
 * characters to the sum and accepts the text only when the sum ends at 1.
 */
#include "protect/Bech32.h"

#include "protect/AgeError.h"

#include <array>
#include <cstdint>

namespace sigilo::protect {
namespace {

constexpr std::string_view kCharset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t kChecksumLength = 6;

// ASCII-only case changes: other bytes pass through unchanged and no locale is consulted.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// BIP 173's checksum, fed one 5-bit value at a time.
class Checksum {
public:
    // Expands the prefix as BIP 173 does: the top three bits of each character, a zero, then the
    // low five bits. Lowercasing first gives an uppercase text the same checksum as its lowercase
    // form.
    explicit Checksum(std::string_view prefix)
    {
        for (const char c : prefix)
            Feed(static_cast<std::uint8_t>(static_cast<unsigned char>(Lower(c)) >> 5));
        Feed(0);
        for (const char c : prefix)
            Feed(static_cast<std::uint8_t>(Lower(c) & 31));
    }
    void Feed(std::uint8_t value)
    {
        static constexpr std::array<std::uint32_t, 5> kGenerator = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                                                    0x2a1462b3};
        // The five bits shifted out of the 30-bit sum choose which generator words fold back in.
        const std::uint32_t top = sum_ >> 25;
        sum_ = ((sum_ & 0x1ffffff) << 5) ^ value;
        for (std::size_t i = 0; i < kGenerator.size(); ++i)
            if ((top >> i) & 1)
                sum_ ^= kGenerator[i];
    }
    [[nodiscard]] std::uint32_t Sum() const { return sum_; }

private:
    // Starts at 1; a valid text, its checksum included, brings it back to exactly 1.
    std::uint32_t sum_ = 1;
};

[[noreturn]] void Refuse(KeyProblem problem) { throw KeyError(problem); }

} // namespace

SecureBytes Bech32Encode(std::string_view prefix, std::string_view data, bool upper)
{
    // The ceiling of bits over five. For example, 32 bytes are 256 bits, so (256 + 4) / 5 = 52
    // values, and the last one holds one data bit and four zero bits.
    const std::size_t values = (data.size() * 8 + 4) / 5;
    SecureBytes text(prefix.size() + 1 + values + kChecksumLength);
    std::size_t at = 0;
    const auto put = [&](char c) { text.Data()[at++] = static_cast<unsigned char>(upper ? Upper(c) : Lower(c)); };
    for (const char c : prefix)
        put(c);
    put('1');
    Checksum sum(prefix);
    const auto value = [&](std::uint32_t v) {
        sum.Feed(static_cast<std::uint8_t>(v));
        put(kCharset[v]);
    };
    // 8-bit bytes into 5-bit values, the last one padded with zeros.
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : data) {
        // Twelve bits are enough, since at most four bits are still waiting when a new byte
        // arrives.
        acc = ((acc << 8) | static_cast<unsigned char>(c)) & 0xfff;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            value((acc >> bits) & 31);
        }
    }
    if (bits > 0)
        value((acc << (5 - bits)) & 31);
    // Six zeros take the checksum's place in the sum, and xoring the result with 1 makes the
    // finished text's sum come out as 1 in Bech32Decode.
    for (std::size_t i = 0; i < kChecksumLength; ++i)
        sum.Feed(0);
    const std::uint32_t mod = sum.Sum() ^ 1;
    // Most significant five bits first: six characters cover the low 30 bits of mod.
    for (std::size_t i = 0; i < kChecksumLength; ++i)
        put(kCharset[(mod >> (5 * (kChecksumLength - 1 - i))) & 31]);
    SecureErase(&acc, sizeof acc); // bits of the data
    return text;
}

SecureBytes Bech32Decode(std::string_view text, std::string_view prefix, std::size_t maxLength)
{
    bool lower = false;
    bool upper = false;
    for (const char c : text) {
        if (c < 33 || c > 126)
            Refuse(KeyProblem::Character);
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (lower && upper)
        Refuse(KeyProblem::MixedCase);
    // The last 1 is the separator, because the prefix may itself contain a 1.
    const auto separator = text.rfind('1');
    if (separator == std::string_view::npos || separator == 0)
        Refuse(KeyProblem::Prefix);
    const std::string_view textPrefix = text.substr(0, separator);
    bool samePrefix = textPrefix.size() == prefix.size();
    for (std::size_t i = 0; samePrefix && i < prefix.size(); ++i)
        samePrefix = Lower(textPrefix[i]) == Lower(prefix[i]);
    if (!samePrefix)
        Refuse(KeyProblem::Prefix);
    const std::string_view part = text.substr(separator + 1);
    // maxLength bounds the whole text, prefix and separator included.
    if (part.size() < kChecksumLength || text.size() > maxLength)
        Refuse(KeyProblem::Length);

    // Seeded with the expected prefix, which already matched textPrefix ignoring case. Checksum
    // lowercases, so the two give the same seed.
    Checksum sum(prefix);
    // An upper bound, because it counts the checksum characters too. For example, 58 characters
    // give 36 bytes, but 52 data values fill only 32 of them; Truncate drops the rest.
    SecureBytes data(part.size() * 5 / 8);
    std::size_t at = 0;
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto v = kCharset.find(Lower(part[i]));
        if (v == std::string_view::npos)
            Refuse(KeyProblem::Character);
        sum.Feed(static_cast<std::uint8_t>(v));
        // The last six values are the checksum: they go into the sum but add no data.
        if (i >= part.size() - kChecksumLength)
            continue;
        acc = ((acc << 5) | static_cast<std::uint32_t>(v)) & 0xfff;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            data.Data()[at++] = static_cast<unsigned char>((acc >> bits) & 0xff);
        }
    }
    if (sum.Sum() != 1)
        Refuse(KeyProblem::Checksum);
    // What is left over must be padding: fewer than 5 bits, all zero.
    if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0)
        Refuse(KeyProblem::Length);
    SecureErase(&acc, sizeof acc); // bits of the data
    data.Truncate(at);
    return data;
}

} // namespace sigilo::protect
