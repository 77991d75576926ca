#pragma once

#include <string>
#include <vector>

namespace sigilo::cli {

struct CliStreams {
    int in;
    int out;
    int err;
};

// sigilo-cli encrypt|decrypt [--password-file FILE | --password-stdin] INPUT OUTPUT
// Returns the exit status: 0 done, 1 failed, 2 bad usage.
int CliMain(const std::vector<std::string>& args, CliStreams streams);

} // namespace sigilo::cli
