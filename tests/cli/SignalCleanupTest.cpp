// What an interrupted run leaves, and a file-size limit.
#include "cli/Output.h"
#include "tests/cli/CliTestUtil.h"

#include <signal.h>

namespace {

// An empty fixture over CliTest.
class SignalCleanup : public CliTest {};

TEST_F(SignalCleanup, AnInterruptedRunLeavesNoTemporaryFile)
{
    struct Case {
        bool unnamed; // as on a file system with unnamed files, or without
        int signal;
    };
    // SIGKILL is tried only with unnamed files: it cannot be caught, so a named temporary file
    // could not be removed after it.
    const Case cases[] = {{true, SIGINT},  {true, SIGTERM},  {true, SIGHUP}, {true, SIGKILL},
                          {false, SIGINT}, {false, SIGTERM}, {false, SIGHUP}};
    WriteFile(Path("out"), "lo de antes");
    for (const auto& c : cases) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        // The child opens the output, writes 1 MiB, reports through the pipe, then waits until the
        // signal ends it.
        if (pid == 0) {
            sigilo::cli::InstallSignalHandling();
            sigilo::cli::OutputRules rules;
            rules.unnamedFiles = c.unnamed;
            const auto output = sigilo::cli::OpenOutput(Path("out").string(), -1, rules);
            output->Write(std::string(1 << 20, 'x'));
            (void)!::write(ready[1], "r", 1);
            while (true)
                ::pause();
        }
        char r = 0;
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        // With named temporaries, the listing shows two files here: "out" and the hidden one.
        if (!c.unnamed) { // the hidden name exists while the run goes on
            EXPECT_EQ(Files().size(), 2u);
        }
        ::kill(pid, c.signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child must still die by the same signal, not by an exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.signal;
        EXPECT_EQ(Files(), std::vector<std::string>{"out"}) << "signal " << c.signal << " unnamed " << c.unnamed;
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes");
    }
}

TEST_F(SignalCleanup, AFileSizeLimitIsAnErrorWithAMessage)
{
    WriteFile(Path("in"), std::string(1 << 20, 'a'));
    WriteFile(Path("out"), "lo de antes");
    const std::string err = Path("err").string();
    // Inside InChild, LimitFileSizes is applied before CliMain writes the 1 MiB output, so the
    // write fails.
    const int status = InChild([&] {
        LimitFileSizes();
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return sigilo::cli::CliMain({"encrypt", Path("in"), Path("out")}, {0, 1, e});
    });
    EXPECT_EQ(status, 1);
    // The error must be exactly one line that names the output file.
    EXPECT_EQ(ReadFile(Path("err")), "sigilo-cli: " + Path("out").string() + ": El archivo es demasiado grande\n");
    EXPECT_EQ(ReadFile(Path("out")), "lo de antes");
    EXPECT_EQ(Files(), (std::vector<std::string>{"err", "in", "out"}));
}

} // namespace
