#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

// File descriptors as sigilo-cli uses them. Every failure throws Failure
// (see document/Failure.h) naming exactly the file that failed.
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
// Closes fd, failing as a write would (a file system may report a lost
// write only here).
void CloseChecked(Fd& fd, const std::string& name);

// True when both descriptors are the same file (device and inode).
[[nodiscard]] bool SameFile(int a, int b);

// True when reading a and writing b would meet in the same data: the same
// file (device and inode), unless it is a terminal or another character
// device, or a socket, whose two directions are apart.
[[nodiscard]] bool SharesData(const struct stat& a, const struct stat& b);

// What standard input and output are called in messages.
inline constexpr std::string_view kStdinName = "entrada estándar";
inline constexpr std::string_view kStdoutName = "salida estándar";

} // namespace sigilo::cli
