#pragma once

#include "cli/Input.h"
#include "cli/Output.h"
#include "document/CipherRun.h"
#include "document/FileForm.h"
#include "document/FileShape.h"
#include "document/Utf8Run.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sigilo::cli {

// Reads lines from the input as the run asks for them and writes the
// results to the output as they come, so neither document is held whole:
// only the longest line and a few MiB.
class StreamLineStore final : public LineStream {
public:
    // counted: the input was prepared, and a run that meets another number
    // of lines finds it changed. A line longer than maxLine is refused. The
    // input is read, and the output written, in encoding.
    StreamLineStore(Input& input, bool counted, std::size_t maxLine = kMaxDocumentBytes,
                    Encoding encoding = Encoding::Windows1252);

    // The first bytes, to tell what kind of file it is; reads nothing twice.
    [[nodiscard]] std::string_view Head();
    // The cipher over every line, to output, which then takes its place. The
    // view moves when the lines were counted.
    void Run(RunKind kind, const LineCipher& cipher, Output& output, ProgressView& view);

    bool Next(std::string& line) override;
    void Put(std::string_view line) override;

private:
    Input& input_;
    bool counted_;
    std::uint64_t read_ = 0; // bytes read from the input
    StreamDocumentReader reader_;
    Output* output_ = nullptr;
    StreamDocumentWriter writer_;
    std::size_t next_ = 0;
    std::size_t put_ = 0;
    std::optional<Utf8RunLines> utf8_;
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
