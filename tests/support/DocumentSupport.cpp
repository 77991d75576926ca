/*
 * Turns a document's bytes into lines, runs a line cipher over them through a LineStore, and turns
 * the lines back into bytes. Two stores are given: one over raw byte lines, one over the editor's
 * UTF-16 lines with the file's shape kept for saving. Both stores take written lines strictly in
 * index order into a staging vector, and only Commit swaps them over the document's first lines,
 * so the lines are untouched until then.
 */
#include "tests/support/DocumentSupport.h"

#include "document/FileForm.h"
#include "document/TextCodec.h"

#include <stdexcept>
#include <utility>

namespace sigilo::support {
namespace {

// Lines less the empty one after a final break.
template <typename Line>
std::size_t CountOf(const std::vector<Line>& lines)
{
    if (lines.empty())
        return 0;
    // The empty line after a final break is not counted: {"a","b",""} gives 2, as does {"a","b"};
    // {""}, empty text, gives 0.
    return lines.size() - (lines.back().empty() ? 1 : 0);
}

// The staged lines in place of the first ones.
template <typename Line>
void CommitStaged(std::vector<Line>& lines, std::vector<Line>& staged)
{
    // Fewer staged lines than the document has is allowed; the lines past them stay as they were.
    if (staged.size() > lines.size())
        throw std::logic_error("more lines written than the document has");
    // Swapping moves each line without copying; staged then holds the old lines, which clear
    // drops.
    for (std::size_t i = 0; i < staged.size(); ++i)
        lines[i].swap(staged[i]);
    staged.clear();
}

} // namespace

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

std::size_t LineCount(const std::vector<std::string>& lines) { return CountOf(lines); }

std::u16string DecodeLine(std::string_view bytes)
{
    std::u16string s(bytes.size(), u'\0');
    codec::DecodeInto(bytes, s.data());
    return s;
}

std::size_t VectorLineStore::LineCount() const { return support::LineCount(lines_); }

void VectorLineStore::WriteLine(std::size_t index, std::string_view line)
{
    // Index 0, 1, 2 and so on must arrive in that order, because the staged vector's size is the
    // next expected index.
    if (index != staged_.size())
        throw std::logic_error("lines must be written in order");
    staged_.emplace_back(line);
}

void VectorLineStore::Commit() { CommitStaged(lines_, staged_); }

std::string RunOverFile(RunKind kind, const LineCipher& cipher, std::string_view file)
{
    std::vector<std::string> lines = ParseDocument(file);
    VectorLineStore store(lines);
    NoProgress view;
    // The store holds a reference to lines, so after the run's Commit the serialised vector holds
    // the cipher's output.
    RunDocument(kind, cipher, store, view);
    return SerializeDocument(lines);
}

EditorDocument OpenText(std::string_view file, Encoding encoding)
{
    EditorDocument d;
    d.shape = ReadShape(file, encoding);
    DocumentReader reader(TextBytes(file, d.shape));
    std::string line;
    while (reader.Next(line)) {
        // Sized by LineLength first, so DecodeInto can write the characters in place.
        std::u16string& shown = d.lines.emplace_back(codec::LineLength(encoding, line), u'\0');
        codec::DecodeInto(encoding, line, shown.data());
    }
    return d;
}

std::string SaveText(const EditorDocument& document)
{
    DocumentWriter writer(document.shape);
    for (const auto& line : document.lines) {
        const auto bytes = codec::EncodeLine(document.shape.encoding, line);
        // A line with no encoding in the file's encoding stops the save instead of writing
        // something partial.
        if (!bytes)
            throw std::invalid_argument("a line that stands for no bytes");
        writer.AddLine(*bytes);
    }
    return writer.Take();
}

std::size_t EditorLineStore::LineCount() const { return CountOf(lines_); }

std::string_view EditorLineStore::ReadLine(std::size_t index)
{
    // Kept in line_, so the returned view stays valid until the next ReadLine.
    line_ = codec::CipherBytes(lines_.at(index), index);
    return line_;
}

void EditorLineStore::WriteLine(std::size_t index, std::string_view line)
{
    if (index != staged_.size())
        throw std::logic_error("lines must be written in order");
    std::u16string& shown = staged_.emplace_back(line.size(), u'\0');
    codec::DecodeInto(line, shown.data());
}

void EditorLineStore::Commit() { CommitStaged(lines_, staged_); }

std::string RunOverText(RunKind kind, const LineCipher& cipher, std::string_view file, Encoding encoding)
{
    EditorDocument d = OpenText(file, encoding);
    EditorLineStore store(d.lines);
    NoProgress view;
    RunDocument(kind, cipher, store, view);
    return SaveText(d);
}

} // namespace sigilo::support
