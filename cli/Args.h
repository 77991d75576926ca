#pragma once

#include "document/CipherRun.h"
#include "protect/Age.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sigilo::cli {

extern const std::string_view kUsage;

// Words that do not make a command: exit status 2, with the usage line.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Run: the line cipher (encrypt, decrypt). Protect, Unprotect: a protected
// document (age, with a passphrase), byte for byte.
enum class Command { Help, Version, Run, Protect, Unprotect };

struct Options {
    Command command = Command::Run;
    RunKind kind = RunKind::Encrypt;
    bool armor = false;
    int workFactor = protect::kDefaultWorkFactor;
    std::optional<std::string> passwordFile;
    bool passwordStdin = false;
    std::string input;
    std::string output;
};

// Throws UsageError; never repeats the words it refuses beyond an unknown
// option's or command's name.
[[nodiscard]] Options ParseArgs(const std::vector<std::string>& args);

} // namespace sigilo::cli
