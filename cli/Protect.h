#pragma once

#include "cli/Args.h"
#include "cli/SigiloCli.h"

namespace sigilo::cli {

// sigilo-cli protect and unprotect: INPUT to OUTPUT byte for byte, through
// a protected document. Return the exit status.
int RunProtect(const Options& o, CliStreams s);
int RunUnprotect(const Options& o, CliStreams s);

} // namespace sigilo::cli
