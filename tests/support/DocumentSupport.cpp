#include "tests/support/DocumentSupport.h"

#include "document/FileForm.h"
#include "document/TextCodec.h"

#include <stdexcept>

namespace sigilo::support {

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

std::u16string DecodeLine(std::string_view bytes)
{
    std::u16string s(bytes.size(), u'\0');
    codec::DecodeInto(bytes, s.data());
    return s;
}

std::size_t VectorLineStore::LineCount() const { return support::LineCount(lines_); }

void VectorLineStore::WriteLine(std::size_t index, std::string_view line)
{
    if (index != staged_.size())
        throw std::logic_error("lines must be written in order");
    staged_.emplace_back(line);
}

void VectorLineStore::Commit()
{
    if (staged_.size() > lines_.size())
        throw std::logic_error("more lines written than the document has");
    for (std::size_t i = 0; i < staged_.size(); ++i)
        lines_[i].swap(staged_[i]);
    staged_.clear();
}

std::string RunOverFile(RunKind kind, const LineCipher& cipher, std::string_view file)
{
    std::vector<std::string> lines = ParseDocument(file);
    VectorLineStore store(lines);
    NoProgress view;
    RunDocument(kind, cipher, store, view);
    return SerializeDocument(lines);
}

} // namespace sigilo::support
