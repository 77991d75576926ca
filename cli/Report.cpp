#include "cli/Report.h"

#include "cli/Descriptor.h"
#include "document/Failure.h"
#include "protect/Age.h"

namespace sigilo::cli {
namespace {

int StatusOf(protect::Problem problem)
{
    switch (problem) {
    case protect::Problem::WrongPassphrase: return kExitWrongPassphrase;
    case protect::Problem::Damaged: return kExitDamaged;
    default: return kExitFailed;
    }
}

} // namespace

void Print(int fd, std::string_view text)
{
    try {
        WriteAll(fd, text, "stderr");
    } catch (const Failure&) {
        // Nowhere left to report to.
    }
}

void Say(int fd, std::string_view line)
{
    std::string text = "sigilo-cli: ";
    text += line;
    text += '\n';
    Print(fd, text);
}

int Reported(int errFd, const std::string& protectedName, const std::function<void()>& job)
{
    try {
        job();
        return kExitDone;
    } catch (const protect::AgeError& e) {
        Say(errFd, protectedName + ": " + std::string(protect::ProblemText(e.Which())));
        return StatusOf(e.Which());
    } catch (...) {
        Say(errFd, CurrentFailureMessage());
        return kExitFailed;
    }
}

int ReportUsage(int errFd, std::string_view reason, std::string_view usageLine)
{
    Say(errFd, reason);
    Print(errFd, usageLine);
    return kExitUsage;
}

} // namespace sigilo::cli
