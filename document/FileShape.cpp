/*
 * Finds and applies a file's shape: its encoding, its BOM and its first line break. ReadShape
 * checks UTF-8 bytes, notes a BOM, and runs FirstLineEnd over all the bytes. FirstLineEnd is a
 * small state machine that can also take the bytes in pieces. LineBreak and SavedAs then decide
 * what is written back.
 */
#include "document/FileShape.h"

#include "document/Utf8.h"

#include <cstring>
#include <stdexcept>

namespace sigilo {

std::string_view EncodingName(Encoding encoding) { return encoding == Encoding::Utf8 ? "UTF-8" : "Windows-1252"; }

FileShape FileShape::SavedAs(Encoding to) const
{
    // The BOM survives only from UTF-8 to UTF-8. For example, a UTF-8 file with a BOM saved as
    // Windows-1252 loses it, and a later save back to UTF-8 does not bring it back.
    return {to, bom && encoding == Encoding::Utf8 && to == Encoding::Utf8, firstEnd};
}

std::string_view LineBreak(const FileShape& shape)
{
    // Only a UTF-8 shape whose first break was a lone LF gets "\n"; every Windows-1252 shape gets
    // CR LF whatever firstEnd says.
    return shape.encoding == Encoding::Utf8 && shape.firstEnd == LineEnd::Lf ? "\n" : "\r\n";
}

void FirstLineEnd::Add(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // The previous piece ended in CR, so this piece's first byte settles CR LF or a lone CR.
    if (state_ == State::AfterCr) {
        state_ = bytes[0] == '\n' ? State::CrLf : State::Cr;
        return;
    }
    if (state_ != State::None)
        return;
    const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const std::size_t before = lf ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
    // The search for CR stops at the first LF, so whichever break comes first decides. For
    // example, "a\nb\r" gives Lf.
    const auto* cr = static_cast<const char*>(std::memchr(bytes.data(), '\r', before));
    if (!cr) {
        if (lf)
            state_ = State::Lf;
        return;
    }
    // A CR as the last byte of the piece cannot be settled until the next byte arrives.
    if (cr + 1 == bytes.data() + bytes.size())
        state_ = State::AfterCr;
    else
        state_ = cr[1] == '\n' ? State::CrLf : State::Cr;
}

void FirstLineEnd::Finish()
{
    if (state_ == State::AfterCr)
        state_ = State::Cr;
}

std::optional<LineEnd> FirstLineEnd::End() const
{
    switch (state_) {
    case State::None:
    case State::AfterCr: return std::nullopt;
    case State::Lf: return LineEnd::Lf;
    case State::CrLf:
    // A lone CR maps to CrLf, since LineEnd has no value of its own for it.
    case State::Cr: return LineEnd::CrLf;
    }
    return std::nullopt;
}

FileShape ReadShape(std::string_view bytes, Encoding encoding, const std::string& file)
{
    FileShape shape;
    shape.encoding = encoding;
    if (encoding == Encoding::Utf8) {
        // The place of a fault is counted only when there is one.
        if (utf8::FirstFault(bytes) != std::string_view::npos) {
            utf8::Checker check(file);
            check.Add(bytes);
            check.Finish();
            check.ThrowFault();
            throw std::logic_error("a fault that the checker did not find");
        }
        shape.bom = bytes.starts_with(kUtf8Bom);
    }
    FirstLineEnd end;
    end.Add(bytes);
    end.Finish();
    // A file with no break at all gets CR LF.
    shape.firstEnd = end.End().value_or(LineEnd::CrLf);
    return shape;
}

std::string_view TextBytes(std::string_view bytes, const FileShape& shape)
{
    if (shape.bom && bytes.starts_with(kUtf8Bom))
        bytes.remove_prefix(kUtf8Bom.size());
    return bytes;
}

} // namespace sigilo
