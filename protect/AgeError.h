#pragma once

#include <stdexcept>
#include <string_view>

namespace sigilo::protect {

enum class Problem {
    NotAge,            // not an age file at all, or its header does not parse
    WrongPassphrase,   // the passphrase stanza does not open
    Damaged,           // altered or cut: the MAC, a chunk or the end is wrong
    WorkFactorTooHigh, // more scrypt work than a reader will do
    PassphraseMissing, // no passphrase given, or the file is not for one
};

// A protected document that cannot be read or written; what() is its
// ProblemText.
class AgeError : public std::runtime_error {
public:
    explicit AgeError(Problem problem);
    [[nodiscard]] Problem Which() const { return problem_; }

private:
    Problem problem_;
};

// A short Spanish explanation for the user; the one place for each text.
[[nodiscard]] std::string_view ProblemText(Problem problem);

[[noreturn]] void Fail(Problem problem);

} // namespace sigilo::protect
