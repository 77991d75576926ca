#pragma once

#include "cli/Args.h"
#include "cli/SigiloCli.h"
#include "protect/SecureBytes.h"
#include "protect/X25519Stanza.h"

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
// passphrase: the options', else asked on the terminal, once for all).
[[nodiscard]] std::vector<protect::X25519Identity> IdentitiesOf(const std::vector<std::string>& files, const Options& o,
                                                                CliStreams s, int inputFd);

// A passphrase for a key: the options', else asked on the terminal (twice
// when confirm is set). Throws Failure when there is neither.
[[nodiscard]] protect::SecureBytes KeyPassphrase(const Options& o, CliStreams s, int inputFd, bool confirm);

} // namespace sigilo::cli
