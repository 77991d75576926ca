#pragma once

#include "document/CipherRun.h"
#include "document/FileShape.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Helpers for the tests, fuzzers and benchmarks: a document held as all of
// its lines. Text that ends with a line break has an empty last line, and
// empty text is one empty line.
namespace sigilo::support {

[[nodiscard]] std::vector<std::string> ParseDocument(std::string_view bytes);
[[nodiscard]] std::string SerializeDocument(const std::vector<std::string>& lines);

// The line count the editor shows for those lines.
[[nodiscard]] std::size_t LineCount(const std::vector<std::string>& lines);

// The editor's characters for a line's bytes.
[[nodiscard]] std::u16string DecodeLine(std::string_view bytes);

// A store over a vector of all of a document's lines; the empty line after a
// final break is kept and not passed to the cipher.
class VectorLineStore final : public LineStore {
public:
    explicit VectorLineStore(std::vector<std::string>& lines) : lines_(lines) {}
    [[nodiscard]] std::size_t LineCount() const override;
    [[nodiscard]] std::string_view ReadLine(std::size_t index) override { return lines_.at(index); }
    void WriteLine(std::size_t index, std::string_view line) override;
    void Commit() override;

private:
    std::vector<std::string>& lines_;
    std::vector<std::string> staged_;
};

// Runs the cipher over a file's bytes, as Open, a run and Save would.
[[nodiscard]] std::string RunOverFile(RunKind kind, const LineCipher& cipher, std::string_view file);

// A file as the window holds it: the editor's lines, and the file's shape.
struct EditorDocument {
    FileShape shape;
    std::vector<std::u16string> lines;
};
// Opened in encoding (throws what ReadShape throws), and saved again.
[[nodiscard]] EditorDocument OpenText(std::string_view file, Encoding encoding);
[[nodiscard]] std::string SaveText(const EditorDocument& document);

// A store over the editor's lines as the window's is: each line goes to the
// cipher as CipherBytes gives it, and comes back through DecodeInto.
class EditorLineStore final : public LineStore {
public:
    explicit EditorLineStore(std::vector<std::u16string>& lines) : lines_(lines) {}
    [[nodiscard]] std::size_t LineCount() const override;
    [[nodiscard]] std::string_view ReadLine(std::size_t index) override;
    void WriteLine(std::size_t index, std::string_view line) override;
    void Commit() override;

private:
    std::vector<std::u16string>& lines_;
    std::vector<std::u16string> staged_;
    std::string line_;
};

// The same run as RunOverFile over a file opened in encoding, saved as it
// was opened.
[[nodiscard]] std::string RunOverText(RunKind kind, const LineCipher& cipher, std::string_view file,
                                      Encoding encoding);

} // namespace sigilo::support
