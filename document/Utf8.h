#pragma once

#include "document/Failure.h"
#include "document/FileForm.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 as the files of a UTF-8 document hold it: well-formed (no overlong
// forms, no surrogates, nothing past U+10FFFF), and nothing that such a
// document cannot hold as it is (see codec::Utf8Holds).
namespace sigilo::utf8 {

// Where in a file: its byte (from 1), and the line and the column (from 1;
// the column in characters, a BOM not counted) of the character it is in.
struct Place {
    std::uint64_t byte = 1;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    bool operator==(const Place&) const = default;
};

// Bytes that are not UTF-8: the first byte of the first sequence that is
// not a character (one cut short by the end of the file included).
class NotUtf8 : public Failure {
public:
    NotUtf8(std::string file, Place place, unsigned char byte);
    [[nodiscard]] const Place& Where() const { return place_; }
    [[nodiscard]] unsigned char Byte() const { return byte_; }

private:
    Place place_;
    unsigned char byte_;
};

// A character that a UTF-8 document cannot hold as it is, read from a file.
class UnheldCharacter : public Failure {
public:
    UnheldCharacter(std::string file, Place place, char32_t character);
    [[nodiscard]] const Place& Where() const { return place_; }
    [[nodiscard]] char32_t Character() const { return character_; }

private:
    Place place_;
    char32_t character_;
};

// A character as messages name it: "«ñ» (U+00F1)", or only "U+0085" for one
// that would not show or would upset the text around it (a control, a
// separator, a mark that turns the writing's direction).
[[nodiscard]] std::string CharacterName(char32_t ch);

// The hint: true when bytes would open as a UTF-8 document (see ReadShape)
// and hold at least one character of more than one byte, a BOM included.
// Runs through ASCII sixteen bytes at a time.
[[nodiscard]] bool LooksLikeUtf8(std::string_view bytes);

// Checks a file's bytes for UTF-8 as they arrive in pieces, and keeps the
// first fault with its place. The fault is kept, not thrown, so that a
// reader can first look at the bytes it has (ThrowFault throws it); bytes
// after it are not looked at.
class Checker {
public:
    explicit Checker(std::string file = {}) : file_(std::move(file)) {}
    void Add(std::string_view bytes);
    // At the end of the file: a character cut short there is a fault.
    void Finish();
    void ThrowFault() const;
    [[nodiscard]] bool Faulty() const { return fault_.has_value(); }
    // The file began with a BOM (known once its first three bytes are in).
    [[nodiscard]] bool Bom() const { return bom_; }

private:
    struct Fault {
        bool invalid; // else a character not held
        Place place;
        unsigned char byte;
        char32_t character;
    };
    // Counts bytes known to be characters into the place.
    void Advance(std::string_view bytes);
    [[nodiscard]] Place PlaceAfter(std::string_view bytes) const;

    std::string file_;
    std::uint64_t offset_ = 0;   // bytes counted
    LineCounter lines_;          // over them
    bool afterBreak_ = true;     // they end with a break, or there are none
    std::uint64_t column_ = 0;   // characters after the last break
    std::string pending_;        // a character cut short by a piece's end
    bool bom_ = false;
    std::optional<Fault> fault_;
};

// Where the first sequence of bytes that is not a character a UTF-8
// document holds begins, or npos; a sequence cut short at the end counts.
[[nodiscard]] std::size_t FirstFault(std::string_view bytes);

// Appends ch (at most U+10FFFF, not a surrogate) as UTF-8.
void Append(char32_t ch, std::string& out);

// The character at bytes[at] of well-formed UTF-8 and how many bytes it
// takes; for bytes that are not, U+FFFD and 1.
struct Decoded {
    char32_t ch;
    std::size_t length;
};
[[nodiscard]] Decoded DecodeAt(std::string_view bytes, std::size_t at);

} // namespace sigilo::utf8
