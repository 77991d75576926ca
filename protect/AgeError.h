#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// The failures of protected documents and of keys, each with its Spanish
// text for the user, written once here.
namespace sigilo::protect {

enum class Problem {
    NotAge,            // not an age file at all, or its header does not parse
    WrongPassphrase,   // the passphrase stanza does not open
    Damaged,           // altered or cut: the MAC, a chunk or the end is wrong
    WorkFactorTooHigh, // more scrypt work than a reader will do
    PassphraseMissing, // no passphrase given, or the file is not for one
    NoMatch,           // for recipients, none of them the identities given
};

// A protected document that cannot be read or written; what() is its
// ProblemText, with the other kinds after it.
class AgeError : public std::runtime_error {
public:
    // otherKinds: see OtherKinds.
    explicit AgeError(Problem problem, std::string otherKinds = {});
    [[nodiscard]] Problem Which() const { return problem_; }
    // With NoMatch, when the document has no stanza of a kind Sigilo reads:
    // those it has, named for the user ("claves SSH (ssh-ed25519)").
    [[nodiscard]] const std::string& OtherKinds() const { return otherKinds_; }

private:
    Problem problem_;
    std::string otherKinds_;
};

[[nodiscard]] std::string_view ProblemText(Problem problem);
// A stanza's type named for the user, as OtherKinds gives it.
[[nodiscard]] std::string StanzaKindName(std::string_view type);

[[noreturn]] void Fail(Problem problem);

enum class KeyProblem {
    NotAKey,     // nothing Sigilo knows as a key
    Prefix,      // does not start as the key asked for does
    Character,   // a character outside Bech32's set
    MixedCase,   // upper and lower case together
    Case,        // a recipient not in lowercase, an identity not in uppercase
    Blank,       // space or tabs before or after the key
    Length,      // too long or too short
    Checksum,    // Bech32's checksum does not match: a character changed
    PublicKey,   // a recipient where an identity is asked for
    PrivateKey,  // an identity where a recipient is asked for
    SshKey,      // kinds Sigilo does not read yet, named by Kind()
    SshDamaged,  // an SSH key, public or private, that does not read whole
    RsaTooShort, // an RSA key under 2048 bits
    PostQuantum, //
    Plugin,      //
    Empty,       // a file without any key
};

// A recipient or identity that cannot be used; what() is its KeyProblemText,
// after the line's number when it comes from a file. Never holds the key.
class KeyError : public std::runtime_error {
public:
    explicit KeyError(KeyProblem problem, std::string kind = {}, std::size_t line = 0);
    [[nodiscard]] KeyProblem Which() const { return problem_; }
    // The kind of key (SshKey, PostQuantum), one of a fixed set and never
    // taken from the line beyond it: "ssh-ed25519", "age1pq"; may be empty.
    [[nodiscard]] const std::string& Kind() const { return kind_; }
    // The line of the file, from 1; 0 when not from a file.
    [[nodiscard]] std::size_t Line() const { return line_; }

private:
    KeyProblem problem_;
    std::string kind_;
    std::size_t line_;
};

[[nodiscard]] std::string KeyProblemText(KeyProblem problem, std::string_view kind = {});

} // namespace sigilo::protect
