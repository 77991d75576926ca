#pragma once

#include "document/Failure.h"
#include "document/FileShape.h"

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

// A UTF-8 document's editor holds the characters of its lines as they are,
// but for the control bytes, shown as the same pictures as above (why, in
// TextCodec.cpp). Its lines' bytes are UTF-8 as a file holds it (see
// utf8::Checker): a character outside the BMP is a surrogate pair.

// False for the characters a UTF-8 file may not hold for its document: the
// control pictures, which stand for their bytes, and U+2028 and U+2029,
// which the editor takes as line breaks.
[[nodiscard]] bool Utf8Holds(char32_t ch);
// The UTF-16 length of a UTF-8 line's characters, and the characters.
[[nodiscard]] std::size_t Utf8LineLength(std::string_view bytes);
// Writes Utf8LineLength(bytes) characters to out; gives their end.
char16_t* DecodeUtf8Into(std::string_view bytes, char16_t* out);
// As FindUnencodable and EncodeLine, for a UTF-8 line: a raw control (but
// tab), half a surrogate pair, U+2028 and U+2029 stand for no bytes.
[[nodiscard]] std::size_t FindUnencodableUtf8(std::u16string_view text, bool (*skip)(char16_t) = nullptr);
[[nodiscard]] std::optional<std::string> EncodeUtf8Line(std::u16string_view text);

// The same for a document in either encoding.
[[nodiscard]] std::size_t LineLength(Encoding encoding, std::string_view bytes);
void DecodeInto(Encoding encoding, std::string_view bytes, char16_t* out);
[[nodiscard]] std::size_t FindUnencodable(Encoding encoding, std::u16string_view text,
                                          bool (*skip)(char16_t) = nullptr);
[[nodiscard]] std::optional<std::string> EncodeLine(Encoding encoding, std::u16string_view text);

// The line cipher works on the bytes of a Windows-1252 document. A line of
// a document in either encoding goes to it as the bytes a Windows-1252
// document holds for the same characters, and what it gives back is shown
// with DecodeInto as in a Windows-1252 document, whatever the encoding.

// A character that a Windows-1252 document cannot hold, so the cipher
// cannot take it: line and column from 1, the column in characters.
class NotInCp1252 : public Failure {
public:
    NotInCp1252(std::string file, char32_t character, std::size_t line, std::size_t column);
    [[nodiscard]] char32_t Character() const { return character_; }
    [[nodiscard]] std::size_t Line() const { return line_; }
    [[nodiscard]] std::size_t Column() const { return column_; }

private:
    char32_t character_;
    std::size_t line_;
    std::size_t column_;
};

// The cipher's bytes for line index of the editor; NotInCp1252 for its first
// character without a byte.
[[nodiscard]] std::string CipherBytes(std::u16string_view text, std::size_t index);
// The same straight from the bytes of line index of a UTF-8 file, in place,
// naming file in the failure.
void Utf8ToCipherBytes(std::string& line, std::size_t index, const std::string& file);
// What the cipher gave, as the UTF-8 line of the characters DecodeInto
// shows for it; appended to out.
void CipherBytesToUtf8(std::string_view bytes, std::string& out);

} // namespace sigilo::codec
