#pragma once

#include "cli/Descriptor.h"
#include "cli/TempFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sigilo::cli {

// Input that is not a regular file is spooled while it is counted; past this
// many bytes it is refused, so an input that never ends cannot fill the disk.
inline constexpr std::uint64_t kMaxStreamedInput = std::uint64_t{16} << 30;

using ByteSource = std::function<std::size_t(char*, std::size_t)>;

// The input, read once or in two passes: a regular file is read again from
// where its descriptor stood; anything else is spooled in the first pass and
// read again from there. Either way only a small buffer is held in memory.
class Input {
public:
    // path "-" is standard input (stdinFd). Opens and checks; reads nothing.
    Input(const std::string& path, int stdinFd);
    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] const std::string& Name() const { return name_; }

    // Counts the lines; spools what cannot be read twice.
    void Prepare(std::uint64_t streamLimit = kMaxStreamedInput);
    [[nodiscard]] std::uint64_t Size() const { return size_; }
    [[nodiscard]] std::size_t Lines() const { return lines_; }
    // After Prepare: the first bytes, to tell what kind of file it is.
    [[nodiscard]] std::string_view Head() const { return head_; }

    // The bytes from the start, for a first pass to the end; what cannot be
    // read twice is spooled as it goes by.
    [[nodiscard]] ByteSource FirstPass(std::uint64_t streamLimit = kMaxStreamedInput);
    // Reads a stream whole into the spool now, before anything is asked on
    // the terminal (a terminal up to the END line of an armor, or its end),
    // so that the passes that follow read the spool. Nothing for a file.
    void SpoolWhole(std::uint64_t streamLimit = kMaxStreamedInput);
    // The first size bytes (fewer if it is shorter), for a file or a stream
    // read whole; the place reading stands at does not move.
    [[nodiscard]] std::string Start(std::size_t size) const;

    // After the first pass: back to the start for the next. Fails when a
    // regular file changed since it was opened.
    void Rewind();
    // The bytes from where the input stands: its start, or its start again
    // after Prepare or Rewind.
    [[nodiscard]] ByteSource Source();
    // The input read once to its end (read bytes in all): fails when it is a
    // regular file that changed meanwhile.
    void CheckUnchanged(std::uint64_t read) const;

    static constexpr std::size_t kChunk = std::size_t{1} << 20;

private:
    // One read(2) of a terminal: a line, as it is typed.
    std::size_t TerminalRead(char* to, std::size_t size) const;

    std::string name_;
    Fd own_;
    int fd_ = -1;
    bool regular_ = false;
    struct stat opened_ {}; // as it was when opened
    off_t start_ = -1;      // where a regular file is read from
    std::uint64_t size_ = 0;
    std::size_t lines_ = 0;
    std::string head_;
    std::unique_ptr<Spool> spool_;
    bool whole_ = false; // the spool holds the whole stream already
};

} // namespace sigilo::cli
