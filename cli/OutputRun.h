#pragma once

#include "cli/Output.h"

#include <functional>
#include <memory>
#include <string>

namespace sigilo::cli {

// Runs job as Reported does (see Report.h), job opening its output into the
// pointer it is given; after a failure has been said, the output takes back
// what it got, and says what it had to leave.
int ReportedWithOutput(int errFd, const std::string& protectedName,
                       const std::function<void(std::unique_ptr<Output>&)>& job);

} // namespace sigilo::cli
