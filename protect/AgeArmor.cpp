#include "protect/AgeArmor.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "protect/SecureBytes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace sigilo::protect {
namespace {

constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
constexpr std::string_view kArmorEnd = kArmorEndLine;
constexpr std::size_t kLineChars = 64;                 // base64 letters in a full line
constexpr std::size_t kLineBytes = kLineChars / 4 * 3; // the bytes they hold

// As age reads an armor: lines of white space before the BEGIN line, up to
// 1024 bytes of them (each line counted without its CR, with its LF), and
// less than 1024 bytes of white space after the END line.
constexpr std::size_t kMostSpaceBefore = 1024;
constexpr std::size_t kMostSpaceAfter = 1023;
// Enough to see the BEGIN line after the most white space (lines of CR LF).
constexpr std::size_t kLookAhead = 2 * kMostSpaceBefore + kArmorBegin.size() + 2;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string StripCr(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Where the BEGIN line starts in head, after the white space allowed.
std::optional<std::size_t> BeginAt(std::string_view head)
{
    std::size_t at = 0;
    std::size_t removed = 0;
    while (true) {
        const auto end = head.find('\n', at);
        std::string_view line = head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!std::all_of(line.begin(), line.end(), IsSpace))
            return line == kArmorBegin ? std::optional(at) : std::nullopt;
        removed += line.size() + 1;
        if (end == std::string_view::npos || removed > kMostSpaceBefore)
            return std::nullopt;
        at = end + 1;
    }
}

} // namespace

bool StartsArmored(std::string_view head) { return BeginAt(head.substr(0, kLookAhead)).has_value(); }

std::shared_ptr<ByteReader> Unarmored(std::shared_ptr<ByteReader> in)
{
    if (!StartsArmored(in->Peek(kLookAhead)))
        return in;
    return std::make_shared<ByteReader>(ArmorSource(std::move(in)));
}

ArmorSource::ArmorSource(std::shared_ptr<ByteReader> in) : in_(std::move(in)) {}

std::size_t ArmorSource::operator()(char* to, std::size_t size)
{
    std::size_t given = 0;
    while (given < size) {
        if (pos_ == decoded_.size()) {
            if (done_ || !NextLine())
                break;
            continue;
        }
        const std::size_t n = std::min(size - given, decoded_.size() - pos_);
        std::memcpy(to + given, decoded_.data() + pos_, n);
        pos_ += n;
        given += n;
    }
    return given;
}

// Decodes the next line; false at the END line.
bool ArmorSource::NextLine()
{
    if (!begun_) {
        const auto at = BeginAt(in_->Peek(kLookAhead));
        if (!at)
            Fail(Problem::NotAge);
        in_->Skip(*at);
        const auto begin = in_->Line(kArmorBegin.size() + 1);
        if (!begin || StripCr(*begin) != kArmorBegin)
            Fail(Problem::NotAge);
        begun_ = true;
    }
    auto line = in_->Line(kLineChars + 2);
    if (!line) {
        // The END line may end the data without a break.
        std::string rest = in_->Rest(kArmorEnd.size() + 2);
        if (StripCr(rest) != kArmorEnd)
            Fail(Problem::Damaged);
        line = rest;
    }
    const std::string text = StripCr(*line);
    if (text == kArmorEnd) {
        for (std::size_t after = 0; !in_->AtEnd(); ++after) {
            if (!IsSpace(in_->Peek(1)[0]) || after == kMostSpaceAfter)
                Fail(Problem::Damaged);
            in_->Skip(1);
        }
        done_ = true;
        return false;
    }
    if (last_ || text.empty() || text.size() > kLineChars || text.size() % 4 != 0)
        Fail(Problem::Damaged);
    auto bytes = Unbase64(text, true);
    if (!bytes)
        Fail(Problem::Damaged);
    last_ = text.size() < kLineChars || text.back() == '=';
    SecureErase(decoded_.data(), decoded_.size());
    decoded_ = std::move(*bytes);
    pos_ = 0;
    return true;
}

ArmorWriter::ArmorWriter(Sink out) : out_(std::move(out)) { out_(std::string(kArmorBegin) + "\n"); }

void ArmorWriter::Write(std::string_view bytes)
{
    pending_ += bytes;
    std::string lines;
    std::size_t at = 0;
    for (; pending_.size() - at >= kLineBytes; at += kLineBytes)
        lines += Base64(std::string_view(pending_).substr(at, kLineBytes), true) + "\n";
    pending_.erase(0, at);
    if (!lines.empty())
        out_(lines);
}

void ArmorWriter::Finish()
{
    std::string tail;
    if (!pending_.empty())
        tail = Base64(pending_, true) + "\n";
    pending_.clear();
    tail += std::string(kArmorEnd) + "\n";
    out_(tail);
}

} // namespace sigilo::protect
