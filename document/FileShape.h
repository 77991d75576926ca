#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sigilo {

// How a document's characters are held as bytes in its file. Windows-1252 is
// what every copy of Sigilo exchanges, and the default for every file;
// UTF-8 only when the user chooses it. Never guessed: enciphered text is any
// byte sequence, and can happen to look like UTF-8.
enum class Encoding { Windows1252, Utf8 };

// "Windows-1252" or "UTF-8", as the status bar shows it.
[[nodiscard]] std::string_view EncodingName(Encoding encoding);

enum class LineEnd { CrLf, Lf };

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What a file's bytes say beside its lines: found when it is read, kept with
// the document, and given back when it is written.
struct FileShape {
    Encoding encoding = Encoding::Windows1252;
    // UTF-8 only: the file began with a byte order mark. It is not part of
    // the text, and is written back.
    bool bom = false;
    // The end of the file's first line: Lf when that was a lone LF. A UTF-8
    // file is written back with it, so that an LF file stays one; a
    // Windows-1252 file always gets CR LF. The first break decides, not all
    // of them, so that a file can be written while it is still being read.
    LineEnd firstEnd = LineEnd::CrLf;

    bool operator==(const FileShape&) const = default;

    // The shape a document of this one gets when saved in encoding: its line
    // end goes along, its BOM only to another UTF-8 file.
    [[nodiscard]] FileShape SavedAs(Encoding to) const;
};

// The break written between lines of a file of that shape.
[[nodiscard]] std::string_view LineBreak(const FileShape& shape);

// Watches a file's bytes go by for the end of its first line.
class FirstLineEnd {
public:
    void Add(std::string_view bytes);
    // At the end of the file: a CR at its very end ends a line by itself.
    void Finish();
    // Known once the first break has gone by whole (or the file ended).
    [[nodiscard]] std::optional<LineEnd> End() const;

private:
    enum class State { None, AfterCr, Lf, CrLf, Cr };
    State state_ = State::None;
};

// Checks a whole file's bytes for reading in encoding and gives their shape.
// Windows-1252 takes any bytes. UTF-8 bytes that are not valid UTF-8 throw
// utf8::NotUtf8, and a character that a UTF-8 document cannot hold throws
// utf8::UnheldCharacter, each naming file and the place (Utf8.h).
[[nodiscard]] FileShape ReadShape(std::string_view bytes, Encoding encoding, const std::string& file = {});

// The bytes that hold the lines (for DocumentReader): all but a BOM.
[[nodiscard]] std::string_view TextBytes(std::string_view bytes, const FileShape& shape);

} // namespace sigilo
