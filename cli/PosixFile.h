#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Files as sigilo-cli reads and writes them. Every failure throws Failure
// (see Failure.h) naming exactly the file that failed.
namespace sigilo::cli {

// An owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }

    [[nodiscard]] int Get() const { return fd_; }
    int Release() noexcept;
    void Reset() noexcept;

private:
    int fd_ = -1;
};

// Reads up to size bytes, fewer only at the end.
std::size_t ReadSome(int fd, char* to, std::size_t size, const std::string& name);
void WriteAll(int fd, std::string_view data, const std::string& name);

// True when both descriptors are the same file (device and inode).
[[nodiscard]] bool SameFile(int a, int b);

// What standard input and output are called in messages.
inline constexpr std::string_view kStdinName = "entrada estándar";
inline constexpr std::string_view kStdoutName = "salida estándar";

// A file with no name in the temporary folder ($TMPDIR, else /tmp), for data
// that must wait; it is gone when closed, whatever happens to the process.
class Spool {
public:
    Spool();
    void Write(std::string_view data) { WriteAll(fd_.Get(), data, name_); }
    // Back to the start, for reading what was written.
    void Rewind();
    [[nodiscard]] int Get() const { return fd_.Get(); }
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    std::string name_;
    Fd fd_;
};

// Input that is not a regular file is spooled while it is counted; past this
// many bytes it is refused, so an input that never ends cannot fill the disk.
inline constexpr std::uint64_t kMaxStreamedInput = std::uint64_t{16} << 30;

// The input: a regular file is read twice (once to count its lines, once
// for the run); anything else is read once into a spool and then from there.
// Either way only a small buffer is held in memory.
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
    // After Prepare: the bytes once more, from the start.
    [[nodiscard]] std::function<std::size_t(char*, std::size_t)> Source();

    static constexpr std::size_t kChunk = std::size_t{1} << 20;

private:
    std::string name_;
    Fd own_;
    int fd_ = -1;
    bool regular_ = false;
    std::uint64_t size_ = 0;
    std::size_t lines_ = 0;
    std::string head_;
    std::unique_ptr<Spool> spool_;
};

// Where the output goes. A regular file (or a name that does not exist yet),
// reached through any symbolic links, is replaced whole and only once the
// run succeeded: the new contents go into a file with no name beside it,
// which takes the old file's mode and, where allowed, its owner, and is then
// put in its place. Anything else (standard output, a device, a pipe, a
// terminal, /dev/fd/N) is written as a stream, once the run succeeded, from
// a spool; where the stream is a regular file, in place, cut back to its
// old length on failure. Until Commit nothing of the output is kept.
class Output {
public:
    // unnamedFiles false acts as on a file system without them (for tests).
    Output(const std::string& path, int stdoutFd, bool unnamedFiles = true);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(std::string_view data);
    void Commit();
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    void CreateBeside(bool unnamedFiles);
    void Replace();

    std::string name_;   // as given, for messages
    std::string target_; // the regular file to replace, links followed
    std::string dir_;
    std::string base_;
    Fd dirFd_;
    Fd file_;              // the new contents, or the stream
    std::string linkName_; // a named temporary file, while one exists
    std::unique_ptr<Spool> spool_;
    int streamFd_ = -1;
    off_t directFrom_ = -1; // a regular stream written in place from here
    bool existed_ = false;  // the old file's, to keep
    mode_t mode_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Removes a named temporary file (or cuts a stream written in place back)
// on SIGINT, SIGTERM and SIGHUP before the signal ends the process, and turns a file-size limit into EFBIG instead
// of a silent SIGXFSZ. For main().
void InstallSignalHandling();

} // namespace sigilo::cli
