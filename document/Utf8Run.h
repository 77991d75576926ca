#pragma once

#include "document/FileForm.h"
#include "document/FileShape.h"
#include "document/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sigilo {

// A UTF-8 file's lines through a cipher run that streams them, as a UTF-8
// document's run and its save would treat them: the file's bytes are
// checked as they are read, each line goes to the cipher as the Windows-1252
// bytes of its characters and comes back as UTF-8, and the BOM and the line
// end stay as the file had them.
class Utf8RunLines {
public:
    explicit Utf8RunLines(std::string file) : file_(file), check_(std::move(file)) {}
    // Every byte read from the file, in order; an empty piece at its end.
    void Read(std::string_view bytes);
    // Line index as the reader gave it, into the cipher's bytes, in place.
    // Throws the file's first fault (see utf8::Checker) once the bytes that
    // hold it have been read, and codec::NotInCp1252 for the line's first
    // character that the cipher cannot take.
    void ToCipher(std::string& line, std::size_t index);
    // The cipher's bytes for line index, as UTF-8, to writer; from the
    // second line on with the break the file's first line had.
    void FromCipher(std::string_view bytes, std::size_t index, StreamDocumentWriter& writer);

private:
    std::string file_;
    utf8::Checker check_;
    FirstLineEnd end_;
    bool bom_ = false;
    std::string piece_; // a piece of a line, as UTF-8
};

} // namespace sigilo
