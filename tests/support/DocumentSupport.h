#pragma once

#include "document/CipherRun.h"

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

} // namespace sigilo::support
