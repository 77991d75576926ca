#pragma once

#include "protect/SecureBytes.h"
#include "protect/X25519Stanza.h"

#include <chrono>
#include <string_view>
#include <vector>

// Recipients and identities as people pass them around: a typed line, a
// recipients file (as age -R reads it), an identity file (as age-keygen
// writes it, plain or itself protected with a passphrase), read exactly as
// age reads them: lines end at LF (a CR before it is dropped), lines starting
// with '#' and empty lines are skipped, and a key stands alone on its line, a
// recipient in lowercase, an identity in uppercase. Failures throw KeyError,
// which names the kinds of key Sigilo does not read yet (SSH keys,
// post-quantum keys, plugins' keys) but never repeats the line.
namespace sigilo::protect {

[[nodiscard]] X25519Recipient ParseRecipient(std::string_view line);
[[nodiscard]] std::vector<X25519Recipient> ParseRecipientsFile(std::string_view text);

[[nodiscard]] X25519Identity ParseIdentity(std::string_view line);
[[nodiscard]] std::vector<X25519Identity> ParseIdentityFile(std::string_view text);

// True when an identity file is a passphrase-protected age file.
[[nodiscard]] bool IdentityFileIsProtected(std::string_view file);
// The identities in an identity file's bytes; the passphrase opens a
// protected one (AgeError when it does not) and is not used otherwise.
[[nodiscard]] std::vector<X25519Identity> ReadIdentityFile(std::string_view file, std::string_view passphrase = {});

// An identity file's text as age-keygen writes it ("# created: ...",
// "# public key: age1...", the identity), in guarded memory.
[[nodiscard]] SecureBytes
IdentityFileText(const X25519Identity& identity,
                 std::chrono::system_clock::time_point created = std::chrono::system_clock::now());

} // namespace sigilo::protect
