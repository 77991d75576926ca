#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sigilo::cli {

// Where the output goes, written in pieces and kept only once Commit
// succeeds; an output destroyed without Commit leaves nothing of the run
// where it can. Every failure throws Failure naming the output.
class Output {
public:
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    virtual void Write(std::string_view data) = 0;
    virtual void Commit() = 0;
    // After a failure, once it was said: takes back what was written where
    // it can, and says on errFd what it had to leave.
    virtual void Abandon(int /*errFd*/) {}
    // True when what is written goes into a file with no name beside the
    // target, which nobody sees before Commit and which a killed process
    // leaves nothing of.
    [[nodiscard]] virtual bool UnnamedUntilCommit() const { return false; }
    [[nodiscard]] const std::string& Name() const { return name_; }

protected:
    explicit Output(std::string name) : name_(std::move(name)) {}

private:
    std::string name_; // as given, for messages
};

// A file the run reads besides INPUT (a key file, a recipients list, the
// password file): path, or "-" for the descriptor fd; said names it in the
// refusal ("el archivo de claves «k.txt»").
struct ReadFile {
    std::string path;
    int fd = -1;
    std::string said;
};

struct OutputRules {
    // The input's descriptor: an output that is the same file is refused,
    // but for a named OUTPUT that is a named INPUT (through symbolic links,
    // not another hard link), which is replaced once the run is done.
    int inputFd = -1;
    std::string inputPath; // as given; "-" or empty for a stream
    // Files that are never written: an output that is one of them is refused.
    std::vector<ReadFile> reads;
    // False: a stream that cannot be taken back is written at once, for a
    // run that has proven what it writes before it writes it.
    bool spoolStreams = true;
    // False acts as on a file system without unnamed files (for tests).
    bool unnamedFiles = true;
    // Where notices go (a replaced file's other links).
    int noticeFd = -1;
};

// The output for path ("-" is standard output, stdoutFd): a regular file
// (or a name that does not exist yet), reached through any symbolic links,
// is replaced whole (ReplacedFile); INPUT itself only when both are named as
// one file; a stream that is itself a regular file,
// as a shell's "> file" makes it, is written in place (InPlaceStream); any
// other stream (a device, a pipe, a terminal, /dev/fd/N) gets the output
// from a spool once the run succeeded (SpooledStream), or at once
// (DirectStream) where the rules say so.
[[nodiscard]] std::unique_ptr<Output> OpenOutput(const std::string& path, int stdoutFd, const OutputRules& rules);
// Refuses standard output (path "-") that is a terminal for a protected
// document in binary, which would send raw bytes, control sequences among
// them, to the screen: the message names --armor. Throws Failure.
void RefuseBinaryToTerminal(const std::string& path, int stdoutFd, bool armor);

[[nodiscard]] inline std::unique_ptr<Output> OpenOutput(const std::string& path, int stdoutFd)
{
    return OpenOutput(path, stdoutFd, OutputRules{});
}

} // namespace sigilo::cli
