#pragma once

#include "document/Failure.h"
#include "document/FileShape.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The form of a document file: the lines joined by CR LF, no header, no final
// break unless the text ends with one. Inside a line the bytes 0, 10 and 13
// are written as 0x00 followed by '@', 'J' or 'M', so any line survives a
// save and an open. On reading, every CR LF, lone CR and lone LF ends a line,
// and a 0x00 not followed by one of the three letters is kept as is.
namespace sigilo {

// The largest document the window opens, and so the longest line that is
// read (its own bytes: an escape in the file is one of them).
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;
inline constexpr std::size_t kNoLineLimit = SIZE_MAX;

// A line longer than a reader's or a counter's limit, in the file named.
class LineTooLong : public Failure {
public:
    LineTooLong(std::string file, std::size_t limit);
};

// Reads a file's bytes line by line.
class DocumentReader {
public:
    explicit DocumentReader(std::string_view bytes) : bytes_(bytes) {}
    // Puts the next line into line; false once every line has been read.
    bool Next(std::string& line);

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

// The same, for bytes that arrive in pieces: read(buffer, size) fills up to
// size bytes and returns how many, 0 at the end; it may throw.
class StreamDocumentReader {
public:
    using Source = std::function<std::size_t(char*, std::size_t)>;
    // A line longer than maxLine throws LineTooLong for file as soon as that
    // many of its bytes (and at most a chunk more) have been read.
    explicit StreamDocumentReader(Source read, std::size_t chunk = std::size_t{1} << 20,
                                  std::size_t maxLine = kNoLineLimit, std::string file = {});
    bool Next(std::string& line);
    // The first bytes (up to size of them, fewer only in a shorter input),
    // before any line is read.
    [[nodiscard]] std::string_view Head(std::size_t size);

private:
    void Refill();
    Source read_;
    std::size_t maxLine_;
    std::string file_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool done_ = false;
};

// Counts lines as CountLines does, over bytes given in pieces. A line longer
// than maxLine throws LineTooLong for file, from the piece where it passes it.
class LineCounter {
public:
    explicit LineCounter(std::size_t maxLine = kNoLineLimit, std::string file = {})
        : maxLine_(maxLine), file_(std::move(file))
    {
    }
    void Add(std::string_view bytes);
    [[nodiscard]] std::size_t Count() const;

private:
    void Measure(std::string_view bytes);
    void Check(std::size_t lineBytes) const;
    std::size_t maxLine_;
    std::string file_;
    std::size_t open_ = 0;    // bytes of the line still open after the last piece
    bool pendingNul_ = false; // and it ended in a 0
    std::size_t breaks_ = 0;
    bool pendingCr_ = false; // the last piece ended in CR
    bool any_ = false;
    char last_ = 0;
};

// Builds a file's bytes line by line.
class DocumentWriter {
public:
    DocumentWriter() = default;
    // For a file of that shape: its BOM first, its line break between lines.
    explicit DocumentWriter(const FileShape& shape);
    void Reserve(std::size_t bytes) { out_.reserve(bytes); }
    void AddLine(std::string_view line);
    [[nodiscard]] const std::string& Bytes() const { return out_; }
    [[nodiscard]] std::string Take() { return std::move(out_); }
    // Forgets the bytes built so far (once they have been written out); the
    // next line still starts with a break.
    void Drain() { out_.clear(); }

private:
    std::string out_;
    std::string_view break_ = "\r\n";
    bool first_ = true;
};

// The same into pieces of at most chunk bytes, each given to write(bytes) as
// it fills, so that no more than a chunk is held whatever the lines' length.
// write may throw.
class StreamDocumentWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit StreamDocumentWriter(Sink write, std::size_t chunk = std::size_t{1} << 20,
                                  LineEnd end = LineEnd::CrLf);
    void AddLine(std::string_view line);
    // More of the line added last, for a line given in pieces.
    void Append(std::string_view more);
    // The break put before the lines added from now on.
    void SetLineEnd(LineEnd end) { end_ = end; }
    // Writes what is still held.
    void Flush();

private:
    Sink write_;
    std::string buffer_;
    std::size_t used_ = 0;
    LineEnd end_;
    bool first_ = true;
};

// The line count the editor shows, straight from a file's bytes: the empty
// line after a final break is not counted, and empty text has no lines.
[[nodiscard]] std::size_t CountLines(std::string_view bytes);

} // namespace sigilo
