#include "protect/Blowfish.h"

#include <cstddef>

namespace sigilo::protect {
namespace {

constexpr int kRounds = 16;

std::uint32_t F(const BlowfishState& st, std::uint32_t x)
{
    return ((st.s[0][x >> 24] + st.s[1][(x >> 16) & 0xff]) ^ st.s[2][(x >> 8) & 0xff]) + st.s[3][x & 0xff];
}

// The next four bytes of data, big-endian, starting again at its start
// when it runs out.
std::uint32_t NextWord(std::string_view data, std::size_t& at)
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= data.size())
            at = 0;
        word = (word << 8) | static_cast<unsigned char>(data[at++]);
    }
    return word;
}

void MixKey(BlowfishState& state, std::string_view key)
{
    std::size_t at = 0;
    for (std::uint32_t& p : state.p)
        p ^= NextWord(key, at);
}

// Rewrites the P-array, then the S-boxes, two words at a time, each pair the
// encryption of the one before (xored with the salt's next words, if any).
void Rewrite(BlowfishState& state, std::string_view salt)
{
    std::size_t at = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    auto next = [&](std::uint32_t& a, std::uint32_t& b) {
        if (!salt.empty()) {
            left ^= NextWord(salt, at);
            right ^= NextWord(salt, at);
        }
        BlowfishEncrypt(state, left, right);
        a = left;
        b = right;
    };
    for (std::size_t i = 0; i < 18; i += 2)
        next(state.p[i], state.p[i + 1]);
    for (auto& box : state.s)
        for (std::size_t i = 0; i < 256; i += 2)
            next(box[i], box[i + 1]);
}

} // namespace

void BlowfishEncrypt(const BlowfishState& state, std::uint32_t& left, std::uint32_t& right)
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = 0; i < kRounds; i += 2) {
        l ^= state.p[i];
        r ^= F(state, l);
        r ^= state.p[i + 1];
        l ^= F(state, r);
    }
    l ^= state.p[kRounds];
    r ^= state.p[kRounds + 1];
    left = r;
    right = l;
}

void BlowfishExpand(BlowfishState& state, std::string_view key)
{
    MixKey(state, key);
    Rewrite(state, {});
}

void BlowfishExpandSalted(BlowfishState& state, std::string_view salt, std::string_view key)
{
    MixKey(state, key);
    Rewrite(state, salt);
}

} // namespace sigilo::protect
