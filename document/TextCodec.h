#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The editor shows each byte of a line as one character, and every character
// it may hold stands for exactly one byte:
//  - printable bytes as in Windows-1252, its five unassigned bytes
//    (0x81, 0x8D, 0x8F, 0x90, 0x9D) as the code points of the same value;
//  - tab as tab;
//  - the other control bytes 0-31 and 127 as the control pictures
//    U+2400-U+241F and U+2421, so a line stays one visible line.
namespace sigilo::codec {

[[nodiscard]] char16_t ByteToChar(unsigned char byte);
// std::nullopt for a character that stands for no byte.
[[nodiscard]] std::optional<unsigned char> CharToByte(char32_t ch);

// Windows-1252 proper (controls as themselves), as used for passwords.
[[nodiscard]] std::optional<unsigned char> Cp1252Byte(char32_t ch);

// Writes bytes.size() characters to out.
void DecodeInto(std::string_view bytes, char16_t* out);

// Index of the first character that stands for no byte, or npos. Characters
// for which skip (if given) is true are passed over.
[[nodiscard]] std::size_t FindUnencodable(std::u16string_view text, bool (*skip)(char16_t) = nullptr);
// std::nullopt when some character stands for no byte; nothing is substituted.
[[nodiscard]] std::optional<std::string> EncodeLine(std::u16string_view text);

} // namespace sigilo::codec
