/*
 * Buffers bytes pulled from a Source so that callers can look ahead, read LF-terminated lines or
 * take what remains. Want is the only member that reads. It may compact and grow buffer_, so a
 * view from Peek goes stale after any call that reaches it. pos_ and end_ bound the unread span.
 */
#include "protect/ByteReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sigilo::protect {

ByteReader::ByteReader(Source source) : source_(std::move(source)) {}

std::size_t ByteReader::Want(std::size_t n)
{
    while (end_ - pos_ < n && !eof_) {
        // Consumed bytes are dropped only when the free tail is too short for n, so data moves
        // only when it must.
        if (pos_ > 0 && buffer_.size() - end_ < n) {
            buffer_.erase(0, pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        if (buffer_.size() < pos_ + n)
            buffer_.resize(std::max(pos_ + n, std::size_t{1} << 16));
        const std::size_t got = source_(buffer_.data() + end_, buffer_.size() - end_);
        // A zero-byte read marks the end, and later calls stop asking the source.
        eof_ = got == 0;
        end_ += got;
    }
    return end_ - pos_;
}

std::string_view ByteReader::Peek(std::size_t n)
{
    const std::size_t have = Want(n); // may move the buffer
    return {buffer_.data() + pos_, std::min(have, n)};
}

std::optional<std::string> ByteReader::Line(std::size_t limit)
{
    // Counts bytes already searched without finding an LF, so each pass searches only the new
    // bytes.
    std::size_t scanned = 0;
    while (true) {
        const std::size_t have = Want(scanned + 1);
        // No new byte came: the data ended without an LF, and nothing is consumed.
        if (have <= scanned)
            return std::nullopt;
        const char* start = buffer_.data() + pos_;
        const void* lf = std::memchr(start + scanned, '\n', have - scanned);
        if (lf) {
            const auto len = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            if (len > limit)
                return std::nullopt;
            std::string line(start, len);
            pos_ += len + 1;
            return line;
        }
        scanned = have;
        if (scanned > limit)
            return std::nullopt;
    }
}

std::string ByteReader::Rest(std::size_t limit)
{
    // Asking for one byte past limit lets a caller detect an overflow from a result of limit + 1
    // bytes.
    Want(limit + 1);
    std::string rest(buffer_.data() + pos_, std::min(end_ - pos_, limit + 1));
    pos_ += rest.size();
    return rest;
}

} // namespace sigilo::protect
