#pragma once

#include "cli/Args.h"
#include "cli/SigiloCli.h"

namespace sigilo::cli {

// sigilo-cli keygen: a new identity file, in age-keygen's text form (or that
// text protected with a passphrase), to -o's new file or standard output;
// its recipient on standard error. Returns the exit status.
int RunKeygen(const Options& o, CliStreams s);

// sigilo-cli recipient: the recipient of each identity in a file, one a
// line, as age-keygen -y prints them. Returns the exit status.
int RunRecipient(const Options& o, CliStreams s);

} // namespace sigilo::cli
