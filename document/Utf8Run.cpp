#include "document/Utf8Run.h"

#include "document/TextCodec.h"

namespace sigilo {

void Utf8RunLines::Read(std::string_view bytes)
{
    if (bytes.empty()) {
        check_.Finish();
        end_.Finish();
        return;
    }
    check_.Add(bytes);
    end_.Add(bytes);
}

void Utf8RunLines::ToCipher(std::string& line, std::size_t index)
{
    check_.ThrowFault();
    if (index == 0 && line.starts_with(kUtf8Bom)) {
        line.erase(0, kUtf8Bom.size());
        bom_ = true;
    }
    codec::Utf8ToCipherBytes(line, index, file_);
}

void Utf8RunLines::FromCipher(std::string_view bytes, std::size_t index, StreamDocumentWriter& writer)
{
    // The first break has been read whole once the second line has.
    if (index == 1)
        writer.SetLineEnd(end_.End().value_or(LineEnd::CrLf));
    // In pieces, so that no more than a few times one is held.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    bool first = true;
    do {
        piece_.clear();
        if (first && index == 0 && bom_)
            piece_.append(kUtf8Bom);
        const std::string_view part = bytes.substr(0, kPiece);
        bytes.remove_prefix(part.size());
        codec::CipherBytesToUtf8(part, piece_);
        if (first)
            writer.AddLine(piece_);
        else
            writer.Append(piece_);
        first = false;
    } while (!bytes.empty());
}

} // namespace sigilo
