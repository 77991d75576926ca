#pragma once

#include "protect/AgeIo.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sigilo::protect {

// Reads from a source with a look ahead.
class ByteReader {
public:
    explicit ByteReader(Source source);

    // At least n bytes buffered unless the source ended; how many there are.
    std::size_t Want(std::size_t n);
    // Valid until the next call that reads.
    [[nodiscard]] std::string_view Peek(std::size_t n);
    void Skip(std::size_t n) { pos_ += n; }

    // One line without its LF; nothing when the data ends first or the line
    // is longer than limit.
    std::optional<std::string> Line(std::size_t limit);
    // The rest up to the end, at most limit + 1 bytes.
    std::string Rest(std::size_t limit);
    [[nodiscard]] bool AtEnd() { return Want(1) == 0; }

private:
    Source source_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

} // namespace sigilo::protect
