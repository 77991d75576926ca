#pragma once

#include "cli/Args.h"
#include "cli/SigiloCli.h"
#include "document/Failure.h"
#include "protect/AgeError.h"
#include "protect/SecureBytes.h"
#include "protect/X25519Stanza.h"

#include <functional>
#include <string>
#include <vector>

// The keys named on sigilo-cli's command line, read and checked before any
// output is opened. Failures throw Failure naming the key or the file at
// fault (a key is never repeated in a message), or KeyFileAgeError for a
// protected identity file that does not open.
namespace sigilo::cli {

// protect's -r and -R, in the order given. inputFd: what a key or a
// passphrase may not be read from (-1: nothing).
[[nodiscard]] std::vector<protect::X25519Recipient> RecipientsOf(const Options& o, CliStreams s, int inputFd);

// The identities in these identity files (plain, or protected with a
// passphrase: the options', else asked on the terminal, once for all, the
// first protected file named; beforeAsking runs first).
[[nodiscard]] std::vector<protect::X25519Identity> IdentitiesOf(const std::vector<std::string>& files, const Options& o,
                                                                CliStreams s, int inputFd,
                                                                const std::function<void()>& beforeAsking = {});

// A passphrase for a key: the options', else asked on the terminal (twice
// when confirm is set), for the key file whose name is given, if any.
// Throws Failure when there is neither.
[[nodiscard]] protect::SecureBytes KeyPassphrase(const Options& o, CliStreams s, int inputFd, bool confirm,
                                                 const std::string& keyFile = {});

// A key refused: where it was given (a file, "-r"), and what KeyError says,
// which names its kind and line only, never what the line holds.
[[nodiscard]] Failure KeyRefused(const std::string& where, const protect::KeyError& e);

} // namespace sigilo::cli
