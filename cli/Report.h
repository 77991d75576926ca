#pragma once

#include "protect/AgeError.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

// How sigilo-cli tells what happened: one line on standard error, after its
// name, and the exit status.
namespace sigilo::cli {

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWrongPassphrase = 3;
inline constexpr int kExitDamaged = 4;
inline constexpr int kExitNoMatch = 5;

// A protected file's failure where the file is not the one a run protects
// or opens: a passphrase-protected identity file.
class KeyFileAgeError : public protect::AgeError {
public:
    KeyFileAgeError(std::string file, const protect::AgeError& error) : AgeError(error), file_(std::move(file)) {}
    [[nodiscard]] const std::string& File() const { return file_; }

private:
    std::string file_;
};

// Writes text to fd, ignoring failure: for messages, with nowhere left to report.
void Print(int fd, std::string_view text);

// text with its control characters (C0, DEL and C1) as escapes: \n, \r, \t,
// else \xHH for each byte. What a file name holds cannot reach the terminal
// as a command.
[[nodiscard]] std::string Escaped(std::string_view text);

// "sigilo-cli: " and line, escaped, on a line of its own.
void Say(int fd, std::string_view line);

// Runs job and gives kExitDone; whatever it throws is said in one line on
// errFd and gives its exit status. A protected document's failure is the
// protected file's, named protectedName.
int Reported(int errFd, const std::string& protectedName, const std::function<void()>& job);

// A usage error: the reason, then the usage line, and kExitUsage.
int ReportUsage(int errFd, std::string_view reason, std::string_view usageLine);

} // namespace sigilo::cli
