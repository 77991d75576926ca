#include "FileForm.h"

#include <algorithm>
#include <array>
#include <cstring>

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

std::size_t NextSpecial(std::string_view s, std::size_t from)
{
    const auto it = std::find_if(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(), IsSpecial);
    return static_cast<std::size_t>(it - s.begin());
}

} // namespace

bool DocumentReader::Next(std::string& line)
{
    line.clear();
    if (done_)
        return false;
    while (true) {
        const std::size_t stop = NextSpecial(bytes_, pos_);
        line.append(bytes_.data() + pos_, stop - pos_);
        pos_ = stop;
        if (pos_ == bytes_.size()) {
            done_ = true; // the last line has no break after it
            return true;
        }
        const char c = bytes_[pos_++];
        if (c == kNul) {
            char escaped = kNul;
            if (pos_ < bytes_.size() && Unescape(bytes_[pos_], escaped))
                ++pos_;
            line.push_back(escaped);
            continue;
        }
        if (c == kCr && pos_ < bytes_.size() && bytes_[pos_] == kLf)
            ++pos_;
        return true;
    }
}

void DocumentWriter::AddLine(std::string_view line)
{
    if (!first_) {
        out_.push_back(kCr);
        out_.push_back(kLf);
    }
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

std::vector<std::string> ParseDocument(std::string_view bytes)
{
    std::vector<std::string> lines;
    lines.reserve(CountLines(bytes) + 1);
    DocumentReader reader(bytes);
    std::string line;
    while (reader.Next(line))
        lines.push_back(line);
    return lines;
}

std::string SerializeDocument(const std::vector<std::string>& lines)
{
    std::size_t size = 0;
    for (const auto& l : lines)
        size += l.size() + 2;
    DocumentWriter writer;
    writer.Reserve(size);
    for (const auto& l : lines)
        writer.AddLine(l);
    return writer.Take();
}

std::size_t LineCount(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return 0;
    return lines.size() - (lines.back().empty() ? 1 : 0);
}

std::size_t CountLines(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == kLf || (c == kCr && (i + 1 == bytes.size() || bytes[i + 1] != kLf)))
            ++breaks;
    }
    const char last = bytes.back();
    const bool endsWithBreak = last == kLf || last == kCr;
    // breaks + 1 lines in all, less the empty one after a final break.
    return breaks + 1 - (endsWithBreak ? 1 : 0);
}

} // namespace sigilo
