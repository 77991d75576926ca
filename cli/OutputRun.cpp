#include "cli/OutputRun.h"

#include "cli/Report.h"

namespace sigilo::cli {

int ReportedWithOutput(int errFd, const std::string& protectedName,
                       const std::function<void(std::unique_ptr<Output>&)>& job)
{
    std::unique_ptr<Output> output;
    const int status = Reported(errFd, protectedName, [&] { job(output); });
    if (status != kExitDone && output)
        output->Abandon(errFd);
    return status;
}

} // namespace sigilo::cli
