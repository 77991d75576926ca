#pragma once

#include "protect/AgeError.h"
#include "protect/AgeIo.h"
#include "protect/AgeLimits.h"
#include "protect/SecureBytes.h"
#include "protect/X25519Stanza.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Protected documents: the age v1 file format, for a passphrase (one scrypt
// stanza) or for recipients (X25519 public keys), binary or ASCII-armored, so
// that files open with the age tool and files made by it open here. Bytes
// in, bytes out, in pieces of any size. Every failure throws AgeError; keys
// and their files are in AgeKeys.h.
namespace sigilo::protect {

// What a file is: a protected document only when its whole header (binary
// or armored) parses; for a passphrase when its stanza is scrypt, else for
// recipients (public keys). The first kProtectionHeadBytes of a file decide
// as the whole file does.
enum class Protection { None, Passphrase, Recipients };
[[nodiscard]] Protection ProtectionOf(std::string_view file);
[[nodiscard]] Protection ProtectionOf(Source source);

// The work factor (scrypt's log2 N) a file protected with a passphrase
// asks for, read from its header; 0 for any other file.
[[nodiscard]] int WorkFactorOf(std::string_view file);

// True when the file is armored (text), so that it can be written again the
// same way.
[[nodiscard]] bool IsArmored(std::string_view file);

// True when bytes (the start of a file) are an age file's: its version line,
// or the armor's BEGIN line after white space. Says nothing of the rest: a
// plain text can start so too; ProtectionOf reads the whole header.
[[nodiscard]] bool LooksProtected(std::string_view head);

// Writes a protected file: a new salt, file key and nonce each time, from the
// system's random source. Plaintext may come in pieces of any size.
class Writer {
public:
    // passphrase: its UTF-8 bytes, not empty. Derives the key at once
    // (seconds, at the default work factor).
    Writer(std::string_view passphrase, Sink sink, bool armor = false, int workFactor = kDefaultWorkFactor);
    // For these recipients (at least one), each able to open it alone.
    Writer(const std::vector<X25519Recipient>& recipients, Sink sink, bool armor = false);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Write(std::string_view plaintext);
    // Seals the last chunk; nothing may be written after it.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads a protected file.
class Reader {
public:
    // Reads and checks the header and derives the key (seconds).
    Reader(Source source, std::string_view passphrase, int maxWorkFactor = kMaxWorkFactor);
    // With the first of these identities that opens a stanza. NoMatch when
    // none does; PassphraseMissing when the file is for a passphrase.
    Reader(Source source, const std::vector<X25519Identity>& identities);
    // With the file key itself, whatever the stanzas: for checking files made
    // for other recipients.
    static Reader WithFileKey(Source source, std::string_view fileKey);
    ~Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;

    // Up to size plaintext bytes; 0 only at the proven end. Chunks are given
    // only once they opened; what came before a failure has been given, and
    // the failure is thrown by the call after.
    std::size_t Read(char* to, std::size_t size);
    // Reads the rest of the file and proves every chunk, giving nothing: a
    // first pass, that decrypts nothing. Throws as Read does.
    void CheckToEnd();

    // The same file once more from source, with the file key this reader
    // found: a second pass without deriving the key again. The header must
    // be the one read the first time.
    [[nodiscard]] Reader Again(Source source) const;

private:
    Reader();
    struct State;
    std::unique_ptr<State> state_;
};

// Whole files in memory, for the window. The plaintext is in guarded memory.
[[nodiscard]] std::string ProtectBytes(std::string_view plaintext, std::string_view passphrase, bool armor = false,
                                       int workFactor = kDefaultWorkFactor);
[[nodiscard]] SecureBytes UnprotectBytes(std::string_view file, std::string_view passphrase);
[[nodiscard]] std::string ProtectBytesFor(std::string_view plaintext, const std::vector<X25519Recipient>& recipients,
                                          bool armor = false);
[[nodiscard]] SecureBytes UnprotectBytesWith(std::string_view file, const std::vector<X25519Identity>& identities);

} // namespace sigilo::protect
