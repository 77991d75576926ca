#include "document/FileForm.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sigilo {
namespace {

constexpr char kNul = '\0';
constexpr char kLf = '\n';
constexpr char kCr = '\r';

constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t{};
    t[0] = t[10] = t[13] = true;
    return t;
}();

bool IsSpecial(char c) { return kSpecial[static_cast<unsigned char>(c)]; }

// The letter that follows 0x00 for each escaped byte, and back.
char EscapeLetter(char c) { return c == kNul ? '@' : (c == kLf ? 'J' : 'M'); }
bool Unescape(char letter, char& c)
{
    switch (letter) {
    case '@': c = kNul; return true;
    case 'J': c = kLf; return true;
    case 'M': c = kCr; return true;
    default: return false;
    }
}

// Marks the bytes of x that are zero; the lowest mark is always exact.
constexpr std::uint64_t ZeroBytes(std::uint64_t x) { return (x - 0x0101010101010101u) & ~x & 0x8080808080808080u; }

// The position of the first 0, LF or CR from `from` on, or s.size().
std::size_t NextSpecial(std::string_view s, std::size_t from)
{
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = from;
#ifdef __SSE2__
    // Sixteen bytes at a time; the last sixteen overlap what was read.
    const auto hits = [p](std::size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i hit =
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(kLf)), _mm_cmpeq_epi8(x, _mm_set1_epi8(kCr))));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    if (n - i >= 16) {
        for (; i + 16 <= n; i += 16)
            if (const unsigned m = hits(i))
                return i + static_cast<std::size_t>(std::countr_zero(m));
        if (i == n)
            return n;
        const unsigned m = hits(n - 16) >> (i - (n - 16));
        return m ? i + static_cast<std::size_t>(std::countr_zero(m)) : n;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x = 0;
            std::memcpy(&x, p + i, 8);
            const std::uint64_t marks =
                ZeroBytes(x) | ZeroBytes(x ^ 0x0A0A0A0A0A0A0A0Au) | ZeroBytes(x ^ 0x0D0D0D0D0D0D0D0Du);
            if (marks != 0)
                return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        }
    }
    for (; i < n; ++i)
        if (IsSpecial(p[i]))
            return i;
    return n;
}

enum class Scan { Line, More };

// Scans from pos, appending to line. Line: a break was read and pos is past
// it. More: the bytes ran out, or the byte at pos needs the one after it and
// more may come (atEnd false); pos is left on it.
Scan ScanLine(std::string_view bytes, std::size_t& pos, std::string& line, bool atEnd)
{
    while (true) {
        const std::size_t stop = NextSpecial(bytes, pos);
        line.append(bytes.data() + pos, stop - pos);
        pos = stop;
        if (pos == bytes.size())
            return Scan::More;
        const char c = bytes[pos];
        if (c != kLf && pos + 1 == bytes.size() && !atEnd)
            return Scan::More; // a 0 or a CR: what follows decides
        ++pos;
        if (c == kNul) {
            char escaped = kNul;
            if (pos < bytes.size() && Unescape(bytes[pos], escaped))
                ++pos;
            line.push_back(escaped);
            continue;
        }
        if (c == kCr && pos < bytes.size() && bytes[pos] == kLf)
            ++pos;
        return Scan::Line;
    }
}

bool IsEscapeLetter(char c) { return c == '@' || c == 'J' || c == 'M'; }

// The bytes of a line from its form in a file (no break in it): each escape
// is one of them.
std::size_t LineBytes(std::string_view s)
{
    std::size_t escapes = 0;
    std::size_t i = 0;
    // Without branches, at most 255 at a time into a byte, so that the
    // compiler can vectorise it.
    while (i + 1 < s.size()) {
        const std::size_t end = std::min(s.size() - 1, i + 255);
        unsigned char count = 0;
        for (; i < end; ++i) {
            const char next = s[i + 1];
            count =
                static_cast<unsigned char>(count + ((s[i] == kNul) & ((next == '@') | (next == 'J') | (next == 'M'))));
        }
        escapes += count;
    }
    return s.size() - escapes;
}

// Where the first line break (CR or LF) at or after from is, or npos.
std::size_t NextBreak(std::string_view s, std::size_t from)
{
    const char* p = s.data() + from;
    const std::size_t n = s.size() - from;
    const auto* lf = static_cast<const char*>(std::memchr(p, kLf, n));
    const auto* cr = static_cast<const char*>(std::memchr(p, kCr, lf ? static_cast<std::size_t>(lf - p) : n));
    const char* hit = cr ? cr : lf;
    return hit ? static_cast<std::size_t>(hit - s.data()) : std::string_view::npos;
}

// Where the last line break is, or npos.
std::size_t LastBreak(std::string_view s)
{
    const auto* lf = static_cast<const char*>(::memrchr(s.data(), kLf, s.size()));
    const std::size_t after = lf ? static_cast<std::size_t>(lf - s.data()) + 1 : 0;
    const auto* cr = static_cast<const char*>(::memrchr(s.data() + after, kCr, s.size() - after));
    const char* hit = cr ? cr : lf;
    return hit ? static_cast<std::size_t>(hit - s.data()) : std::string_view::npos;
}

// Asks for huge pages over the whole 4 KiB pages in [data, data + size),
// where the system gives them: a quarter GiB in small pages is 65536 page
// faults. Only advice; nothing changes where it is not taken.
void AdviseHugePages(char* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kPage = 4096;
    const std::size_t skip = (kPage - reinterpret_cast<std::uintptr_t>(data) % kPage) % kPage;
    if (size > skip + kPage)
        ::madvise(data + skip, (size - skip) / kPage * kPage, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

std::string LimitText(std::size_t limit)
{
    if (limit % (std::size_t{1} << 20) == 0)
        return std::to_string(limit >> 20) + " MiB";
    return std::to_string(limit) + " bytes";
}

// Writes line at out with 0, LF and CR escaped, in one pass; out has room
// for twice the line. Gives the end of what was written.
char* EscapeInto(std::string_view line, char* out)
{
    const char* in = line.data();
    const std::size_t n = line.size();
    std::size_t i = 0;
#ifdef __SSE2__
    const auto load = [in](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)); };
    const auto specials = [](__m128i x) {
        const __m128i hit =
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(kLf)), _mm_cmpeq_epi8(x, _mm_set1_epi8(kCr))));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    std::size_t verbatim = 0; // from here on, out holds the bytes as they are
    // Sixteen bytes are stored at a time, wherever the first escape among
    // them falls; what follows it is stored again.
    while (i + 16 <= n) {
        const __m128i x = load(i);
        const unsigned mask = specials(x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
        if (mask == 0) {
            out += 16;
            i += 16;
            continue;
        }
        const auto k = static_cast<std::size_t>(std::countr_zero(mask));
        out += k;
        *out++ = kNul;
        *out++ = EscapeLetter(in[i + k]);
        i += k + 1;
        verbatim = i;
    }
    // The last few: the last sixteen stored over what they overlap, where
    // that was written as it is.
    if (i < n && n >= 16 && verbatim + 16 <= n) {
        const __m128i x = load(n - 16);
        if ((specials(x) >> (i - (n - 16))) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (n - i) - 16), x);
            return out + (n - i);
        }
    }
#endif
    for (; i < n; ++i) {
        if (IsSpecial(in[i])) {
            *out++ = kNul;
            *out++ = EscapeLetter(in[i]);
        } else {
            *out++ = in[i];
        }
    }
    return out;
}

} // namespace

LineTooLong::LineTooLong(std::string file, std::size_t limit)
    : Failure(std::move(file), "tiene una línea de más de " + LimitText(limit) + ", el mayor documento que abre Sigilo")
{
}

bool DocumentReader::Next(std::string& line)
{
    line.clear();
    if (done_)
        return false;
    if (ScanLine(bytes_, pos_, line, true) == Scan::More)
        done_ = true; // the last line has no break after it
    return true;
}

StreamDocumentReader::StreamDocumentReader(Source read, std::size_t chunk, std::size_t maxLine, std::string file)
    : read_(std::move(read)), maxLine_(maxLine), file_(std::move(file)), buffer_(std::max<std::size_t>(chunk, 2), '\0')
{
}

std::string_view StreamDocumentReader::Head(std::size_t size)
{
    while (end_ < std::min(size, buffer_.size()) && !eof_)
        Refill();
    return std::string_view(buffer_.data(), std::min(size, end_));
}

void StreamDocumentReader::Refill()
{
    // Keep what was not consumed (at most the byte that needs a look ahead).
    const std::size_t keep = end_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, keep);
    pos_ = 0;
    end_ = keep;
    const std::size_t got = read_(buffer_.data() + end_, buffer_.size() - end_);
    end_ += got;
    eof_ = got == 0;
}

bool StreamDocumentReader::Next(std::string& line)
{
    line.clear();
    if (done_)
        return false;
    while (true) {
        std::size_t pos = pos_;
        const Scan scan = ScanLine(std::string_view(buffer_.data(), end_), pos, line, eof_);
        pos_ = pos;
        if (line.size() > maxLine_)
            throw LineTooLong(file_, maxLine_);
        if (scan == Scan::Line)
            return true;
        // A long line: room for the longest at once, rather than copying it
        // each time it doubles (pages not written to cost nothing).
        if (maxLine_ != kNoLineLimit && line.size() >= buffer_.size() && line.capacity() < maxLine_) {
            line.reserve(maxLine_ + buffer_.size());
            AdviseHugePages(line.data(), line.capacity());
        }
        if (eof_) {
            done_ = true;
            return true;
        }
        Refill();
    }
}

DocumentWriter::DocumentWriter(const FileShape& shape) : break_(LineBreak(shape))
{
    if (shape.bom)
        out_.append(kUtf8Bom);
}

void DocumentWriter::AddLine(std::string_view line)
{
    if (!first_)
        out_.append(break_);
    first_ = false;
    std::size_t pos = 0;
    while (true) {
        const std::size_t stop = NextSpecial(line, pos);
        out_.append(line.data() + pos, stop - pos);
        if (stop == line.size())
            return;
        out_.push_back(kNul);
        out_.push_back(EscapeLetter(line[stop]));
        pos = stop + 1;
    }
}

StreamDocumentWriter::StreamDocumentWriter(Sink write, std::size_t chunk, LineEnd end)
    : write_(std::move(write)), buffer_(std::max<std::size_t>(chunk, 2), '\0'), end_(end)
{
}

void StreamDocumentWriter::Flush()
{
    if (used_ == 0)
        return;
    write_(std::string_view(buffer_.data(), used_));
    used_ = 0;
}

void StreamDocumentWriter::AddLine(std::string_view line)
{
    if (!first_) {
        if (buffer_.size() - used_ < 2)
            Flush();
        if (end_ == LineEnd::CrLf)
            buffer_[used_++] = kCr;
        buffer_[used_++] = kLf;
    }
    first_ = false;
    Append(line);
}

void StreamDocumentWriter::Append(std::string_view line)
{
    // In segments that fit with every byte escaped; a short one only into
    // an empty buffer.
    constexpr std::size_t kShortest = 4096;
    while (!line.empty()) {
        std::size_t take = std::min(line.size(), (buffer_.size() - used_) / 2);
        if (take < line.size() && take < kShortest && used_ > 0) {
            Flush();
            take = std::min(line.size(), buffer_.size() / 2);
        }
        used_ = static_cast<std::size_t>(EscapeInto(line.substr(0, take), buffer_.data() + used_) - buffer_.data());
        line.remove_prefix(take);
    }
    if (used_ >= buffer_.size() - 1)
        Flush();
}

void LineCounter::Check(std::size_t lineBytes) const
{
    if (lineBytes > maxLine_)
        throw LineTooLong(file_, maxLine_);
}

void LineCounter::Measure(std::string_view bytes)
{
    // A 0 the last piece ended with, and a letter this one begins with, are
    // one byte of the line.
    const bool joined = pendingNul_ && IsEscapeLetter(bytes[0]);
    const std::size_t first = NextBreak(bytes, 0);
    if (first == std::string_view::npos) {
        open_ += LineBytes(bytes) - (joined ? 1u : 0u);
        pendingNul_ = bytes.back() == kNul;
        Check(open_);
        return;
    }
    Check(open_ + LineBytes(bytes.substr(0, first)) - (joined ? 1u : 0u));
    const std::size_t last = LastBreak(bytes);
    if (last - first > maxLine_) {
        // A line between the two may be too long: measure each.
        for (std::size_t at = first; at != last;) {
            const std::size_t next = NextBreak(bytes, at + 1);
            if (next - at - 1 > maxLine_)
                Check(LineBytes(bytes.substr(at + 1, next - at - 1)));
            at = next;
        }
    }
    const std::string_view open = bytes.substr(last + 1);
    open_ = LineBytes(open);
    pendingNul_ = !open.empty() && open.back() == kNul;
    Check(open_);
}

void LineCounter::Add(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (maxLine_ != kNoLineLimit)
        Measure(bytes);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (pendingCr_ && b[0] != '\n')
        ++breaks_;
    pendingCr_ = false;
    // Every LF, and every CR not followed by LF, ends a line. Written
    // without branches, so the compiler can vectorise it.
    std::size_t i = 0;
    while (i + 1 < n) {
        // At most 255 at a time, so a byte-wide count cannot overflow.
        const std::size_t end = std::min(n - 1, i + 255);
        unsigned char count = 0;
        for (; i < end; ++i)
            count = static_cast<unsigned char>(count + ((b[i] == '\n') | ((b[i] == '\r') & (b[i + 1] != '\n'))));
        breaks_ += count;
    }
    last_ = static_cast<char>(b[n - 1]);
    if (last_ == kLf)
        ++breaks_;
    pendingCr_ = last_ == kCr;
    any_ = true;
}

std::size_t LineCounter::Count() const
{
    if (!any_)
        return 0;
    const std::size_t breaks = breaks_ + (pendingCr_ ? 1 : 0);
    // breaks + 1 lines in all, less the empty one after a final break.
    return breaks + 1 - ((last_ == kLf || last_ == kCr) ? 1 : 0);
}

std::size_t CountLines(std::string_view bytes)
{
    LineCounter counter;
    counter.Add(bytes);
    return counter.Count();
}

} // namespace sigilo
