#include "document/TextCodec.h"

#include "document/Utf8.h"

#include <array>
#include <cstdint>
#include <utility>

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

// A UTF-8 document shows a control byte of its file as the same picture a
// Windows-1252 document does, and writes the picture back as that byte (0,
// LF and CR escaped by the file form, as ever). So the two encodings agree
// on every byte below 0x80, a picture means its byte in both, and the
// cipher's output, any bytes at all, shows as the same characters in both
// and comes back the same from a UTF-8 file. A picture itself in a UTF-8
// file would then be saved as its byte: such a file is refused as UTF-8
// (Utf8Holds) rather than changed. So is U+2028 or U+2029, which the editor
// would take for a break. Every other character is held as it is, so a
// UTF-8 file opened and saved unchanged gives back its bytes.

// A character from U+0080 on that stands for a byte below 0x80.
bool IsPicture(char32_t ch)
{
    if (ch < 0x80 || ch >= 0x10000)
        return false;
    const std::int16_t b = ReverseMaps().editor[ch];
    return b >= 0 && b < 0x80;
}

bool IsSeparator(char32_t ch) { return ch == 0x2028 || ch == 0x2029; }

bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The character at text[i] (a surrogate pair joined) and its length.
std::pair<char32_t, std::size_t> CharAt(std::u16string_view text, std::size_t i)
{
    const char16_t c = text[i];
    if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1]))
        return {0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00u), 2};
    return {c, 1};
}

// How many UTF-16 units the character at text[i] takes in a UTF-8 line,
// appended to out if given; 0 for one that stands for no bytes.
std::size_t EncodeUtf8Char(std::u16string_view text, std::size_t i, std::string* out)
{
    const auto [ch, length] = CharAt(text, i);
    std::optional<unsigned char> byte;
    if (ch < 0x80 || IsPicture(ch)) {
        byte = CharToByte(ch);
        if (!byte)
            return 0;
    } else if (IsSeparator(ch) || (ch >= 0xD800 && ch < 0xE000)) {
        return 0;
    }
    if (out) {
        if (byte)
            out->push_back(static_cast<char>(*byte));
        else
            utf8::Append(ch, *out);
    }
    return length;
}

// Calls emit for each UTF-16 unit of the characters of a UTF-8 line.
template <typename Emit>
void DecodeUtf8(std::string_view bytes, Emit emit)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            emit(kToChar[b]);
            ++i;
            continue;
        }
        const utf8::Decoded d = utf8::DecodeAt(bytes, i);
        if (d.ch >= 0x10000) {
            emit(static_cast<char16_t>(0xD800 + ((d.ch - 0x10000) >> 10)));
            emit(static_cast<char16_t>(0xDC00 + ((d.ch - 0x10000) & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(d.ch));
        }
        i += d.length;
    }
}

std::string NotInCp1252Text(char32_t ch, std::size_t line, std::size_t column)
{
    return "la línea " + std::to_string(line) + " tiene " + utf8::CharacterName(ch) + " en la columna " +
           std::to_string(column) + ", que no es de Windows-1252: el cifrado de líneas solo trabaja con caracteres de "
           "Windows-1252";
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

bool Utf8Holds(char32_t ch) { return !IsPicture(ch) && !IsSeparator(ch); }

std::size_t Utf8LineLength(std::string_view bytes)
{
    std::size_t n = 0;
    DecodeUtf8(bytes, [&n](char16_t) { ++n; });
    return n;
}

char16_t* DecodeUtf8Into(std::string_view bytes, char16_t* out)
{
    DecodeUtf8(bytes, [&out](char16_t c) { *out++ = c; });
    return out;
}

std::size_t FindUnencodableUtf8(std::u16string_view text, bool (*skip)(char16_t))
{
    for (std::size_t i = 0; i < text.size();) {
        if (skip && skip(text[i])) {
            ++i;
            continue;
        }
        const std::size_t length = EncodeUtf8Char(text, i, nullptr);
        if (length == 0)
            return i;
        i += length;
    }
    return std::u16string_view::npos;
}

std::optional<std::string> EncodeUtf8Line(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = EncodeUtf8Char(text, i, &out);
        if (length == 0)
            return std::nullopt;
        i += length;
    }
    return out;
}

std::size_t LineLength(Encoding encoding, std::string_view bytes)
{
    return encoding == Encoding::Utf8 ? Utf8LineLength(bytes) : bytes.size();
}

void DecodeInto(Encoding encoding, std::string_view bytes, char16_t* out)
{
    if (encoding == Encoding::Utf8)
        DecodeUtf8Into(bytes, out);
    else
        DecodeInto(bytes, out);
}

std::size_t FindUnencodable(Encoding encoding, std::u16string_view text, bool (*skip)(char16_t))
{
    return encoding == Encoding::Utf8 ? FindUnencodableUtf8(text, skip) : FindUnencodable(text, skip);
}

std::optional<std::string> EncodeLine(Encoding encoding, std::u16string_view text)
{
    return encoding == Encoding::Utf8 ? EncodeUtf8Line(text) : EncodeLine(text);
}

NotInCp1252::NotInCp1252(std::string file, char32_t character, std::size_t line, std::size_t column)
    : Failure(std::move(file), NotInCp1252Text(character, line, column)), character_(character), line_(line),
      column_(column)
{
}

std::string CipherBytes(std::u16string_view text, std::size_t index)
{
    const auto& map = ReverseMaps().editor;
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int16_t b = map[text[i]];
        if (b < 0) {
            std::size_t column = 1;
            for (std::size_t k = 0; k < i; k += CharAt(text, k).second)
                ++column;
            throw NotInCp1252({}, CharAt(text, i).first, index + 1, column);
        }
        out[i] = static_cast<char>(b);
    }
    return out;
}

void Utf8ToCipherBytes(std::string& line, std::size_t index, const std::string& file)
{
    std::size_t out = 0;
    std::size_t column = 1;
    for (std::size_t i = 0; i < line.size(); ++column) {
        if (static_cast<unsigned char>(line[i]) < 0x80) {
            line[out++] = line[i++];
            continue;
        }
        const utf8::Decoded d = utf8::DecodeAt(line, i);
        const auto byte = IsPicture(d.ch) ? std::nullopt : CharToByte(d.ch);
        if (!byte)
            throw NotInCp1252(file, d.ch, index + 1, column);
        line[out++] = static_cast<char>(*byte);
        i += d.length;
    }
    line.resize(out);
}

void CipherBytesToUtf8(std::string_view bytes, std::string& out)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else
            utf8::Append(kToChar[b], out);
    }
}

} // namespace sigilo::codec
