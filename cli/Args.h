#pragma once

#include "document/CipherRun.h"
#include "protect/Age.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sigilo::cli {

extern const std::string_view kUsage;

// Words that do not make a command: exit status 2, with the usage line of
// the command given (UsageLine).
class UsageError : public std::runtime_error {
public:
    UsageError(const std::string& reason, std::string usageLine)
        : std::runtime_error(reason), usageLine_(std::move(usageLine))
    {
    }
    [[nodiscard]] const std::string& UsageLine() const { return usageLine_; }

private:
    std::string usageLine_;
};

// The lines of kUsage for command ("Uso: sigilo-cli protect ...\n", one for
// each of its forms); for no known command, one line that names them all.
[[nodiscard]] std::string UsageLine(std::string_view command);

// Run: the line cipher (encrypt, decrypt). Protect, Unprotect: a protected
// document (age, with a passphrase or for recipients), byte for byte.
// Keygen, Recipient: a new identity file, and the recipient of one.
enum class Command { Help, Version, Run, Protect, Unprotect, Keygen, Recipient };

struct Options {
    Command command = Command::Run;
    RunKind kind = RunKind::Encrypt;
    bool armor = false;
    int workFactor = protect::kDefaultWorkFactor;
    std::optional<std::string> passwordFile;
    bool passwordStdin = false;
    bool utf8 = false; // encrypt, decrypt --utf8: the files are UTF-8 text
    // protect -r and -R, unprotect -i: keys in place of a passphrase, whose
    // options then give an identity file's passphrase.
    std::vector<std::string> recipients;
    std::vector<std::string> recipientFiles;
    std::vector<std::string> identityFiles;
    bool protectKey = false; // keygen --protect
    std::string input;       // recipient: the identity file
    std::string output;      // keygen: -o, else "-"
};

// Options come before INPUT; from INPUT on, and after "--", every word is a
// name. --help and --version before INPUT win over any other word. Throws
// UsageError; never repeats the words it refuses beyond an unknown option's
// or command's name.
[[nodiscard]] Options ParseArgs(const std::vector<std::string>& args);

} // namespace sigilo::cli
