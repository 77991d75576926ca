/*
 * Hardens the process and installs signal handling before any file is touched. It then passes the
 * arguments, without the program name, to CliMain with the standard descriptors and returns its
 * exit status.
 */
#include "cli/SigiloCli.h"
#include "cli/SignalCleanup.h"
#include "protect/ProcessHardening.h"

#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    sigilo::protect::HardenProcess();
    sigilo::cli::InstallSignalHandling();
    std::vector<std::string> args(argv + 1, argv + argc);
    return sigilo::cli::CliMain(args, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO});
}
