#pragma once

#include "cli/Input.h"
#include "cli/Output.h"
#include "document/CipherRun.h"
#include "document/FileForm.h"

#include <string>

namespace sigilo::cli {

// Reads lines from the input as the run asks for them and writes the
// results to the output as they come, so neither document is held whole.
class StreamLineStore final : public LineStore {
public:
    StreamLineStore(Input& input, Output& output);
    [[nodiscard]] std::size_t LineCount() const override { return input_.Lines(); }
    std::string_view ReadLine(std::size_t index) override;
    void WriteLine(std::size_t index, std::string_view line) override;
    void Commit() override {}
    // Writes what is left, the empty line after a final break, and lets the
    // output take its place.
    void Finish();

private:
    static constexpr std::size_t kFlush = std::size_t{1} << 20;
    Input& input_;
    StreamDocumentReader reader_;
    DocumentWriter writer_;
    Output& output_;
    std::string line_;
    std::size_t next_ = 0;
};

// A bar on the terminal: "sigilo-cli [#####.....] N %".
class TerminalProgress final : public ProgressView {
public:
    explicit TerminalProgress(int fd) : fd_(fd) {}
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    void Show(int percent) override;

private:
    int fd_;
    bool drawn_ = false;
};

} // namespace sigilo::cli
