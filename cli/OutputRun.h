#pragma once

#include "cli/Args.h"
#include "cli/Output.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sigilo::cli {

// Runs job as Reported does (see Report.h), job opening its output into the
// pointer it is given; after a failure has been said, the output takes back
// what it got, and says what it had to leave.
int ReportedWithOutput(int errFd, const std::string& protectedName,
                       const std::function<void(std::unique_ptr<Output>&)>& job);

// The files the options name for the run to read besides INPUT (-i, -R, the
// password file, and standard input for any of them), which OUTPUT may never
// be.
[[nodiscard]] std::vector<ReadFile> ReadsOf(const Options& o, int stdinFd);

} // namespace sigilo::cli
