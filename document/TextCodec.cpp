#include "document/TextCodec.h"

#include <array>
#include <cstdint>

namespace sigilo::codec {
namespace {

// Windows-1252 0x80-0x9F; the unassigned five keep their own value.
// clang-format off
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

constexpr char16_t kTab = 0x09;
constexpr char16_t kDel = 0x7F;
constexpr char16_t kControlPictures = 0x2400; // U+2400-U+241F for 0-31
constexpr char16_t kDeletePicture = 0x2421;

constexpr char16_t Cp1252Char(unsigned b)
{
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

constexpr char16_t EditorChar(unsigned b)
{
    if (b == kTab)
        return kTab;
    if (b < 0x20)
        return static_cast<char16_t>(kControlPictures + b);
    if (b == kDel)
        return kDeletePicture;
    return Cp1252Char(b);
}

constexpr std::array<char16_t, 256> kToChar = [] {
    std::array<char16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = EditorChar(b);
    return t;
}();

// Reverse maps over the whole BMP: -1 where no byte.
struct Reverse {
    std::array<std::int16_t, 0x10000> editor;
    std::array<std::int16_t, 0x10000> cp1252;
};

const Reverse& ReverseMaps()
{
    static const auto* maps = [] {
        auto* r = new Reverse;
        r->editor.fill(-1);
        r->cp1252.fill(-1);
        for (unsigned b = 0; b < 256; ++b) {
            r->editor[kToChar[b]] = static_cast<std::int16_t>(b);
            r->cp1252[Cp1252Char(b)] = static_cast<std::int16_t>(b);
        }
        return r;
    }();
    return *maps;
}

std::optional<unsigned char> Lookup(const std::array<std::int16_t, 0x10000>& map, char32_t ch)
{
    if (ch >= map.size() || map[ch] < 0)
        return std::nullopt;
    return static_cast<unsigned char>(map[ch]);
}

} // namespace

char16_t ByteToChar(unsigned char byte) { return kToChar[byte]; }

std::optional<unsigned char> CharToByte(char32_t ch) { return Lookup(ReverseMaps().editor, ch); }

std::optional<unsigned char> Cp1252Byte(char32_t ch) { return Lookup(ReverseMaps().cp1252, ch); }

void DecodeInto(std::string_view bytes, char16_t* out)
{
    for (const char c : bytes)
        *out++ = kToChar[static_cast<unsigned char>(c)];
}

std::size_t FindUnencodable(std::u16string_view text, bool (*skip)(char16_t))
{
    const auto& map = ReverseMaps().editor;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (map[text[i]] < 0 && !(skip && skip(text[i])))
            return i;
    return std::u16string_view::npos;
}

std::optional<std::string> EncodeLine(std::u16string_view text)
{
    const auto& map = ReverseMaps().editor;
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int16_t b = map[text[i]];
        if (b < 0)
            return std::nullopt;
        out[i] = static_cast<char>(b);
    }
    return out;
}

} // namespace sigilo::codec
