#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sigilo::cli {

// Where the output goes, written in pieces and kept only once Commit
// succeeds; an output destroyed without Commit leaves nothing of the run.
// Every failure throws Failure naming the output.
class Output {
public:
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    virtual void Write(std::string_view data) = 0;
    virtual void Commit() = 0;
    [[nodiscard]] const std::string& Name() const { return name_; }

protected:
    explicit Output(std::string name) : name_(std::move(name)) {}

private:
    std::string name_; // as given, for messages
};

// The output for path ("-" is standard output, stdoutFd): a regular file
// (or a name that does not exist yet), reached through any symbolic links,
// is replaced whole (ReplacedFile); a stream that is itself a regular file,
// as a shell's "> file" makes it, is written in place (InPlaceStream); any
// other stream (a device, a pipe, a terminal, /dev/fd/N) gets the output
// from a spool once the run succeeded (SpooledStream). unnamedFiles false
// acts as on a file system without unnamed files (for tests). Notices (a
// replaced file's other links) go to noticeFd.
[[nodiscard]] std::unique_ptr<Output> OpenOutput(const std::string& path, int stdoutFd, bool unnamedFiles = true,
                                                 int noticeFd = -1);

} // namespace sigilo::cli
