// A redirected standard output written in place.
#include "tests/cli/CliTestUtil.h"

#include <sys/inotify.h>

#include <csignal>
#include <random>
#include <string>

namespace {

class InPlaceStream : public CliTest {};

TEST_F(InPlaceStream, AFailedRunCutsARedirectedOutputBack)
{
    // "> out" and ">> out": written in place, and on failure cut back to
    // what the file held before the run.
    WriteFile(Path("in"), std::string(1 << 20, 'a'));
    for (const int append : {0, O_APPEND}) {
        WriteFile(Path("out"), "lo de antes");
        const std::string out = Path("out").string();
        const int status = InChild([&] {
            LimitFileSizes();
            const int o = ::open(out.c_str(), O_WRONLY | append);
            ::lseek(o, 0, SEEK_END);
            const int e = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return sigilo::cli::CliMain({"encrypt", Path("in"), "-"}, {0, o, e});
        });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes") << "append " << append;
        // And a run that succeeds adds after it.
        const int in = ::open(Path("in").c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(sigilo::cli::CliMain({"encrypt", "-", "-"}, {in, o, 2}), 0);
        ::close(in);
        ::close(o);
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes" + Enciphered(std::string(1 << 20, 'a')));
    }
}

TEST_F(InPlaceStream, WhatAnotherProcessAppendedIsNeverCutAway)
{
    // protect from a pipe into ">> log": the header is written at once, then
    // a second process appends a line, then the run fails (a file-size
    // limit) or is ended by a signal. Without that line, it is cut back.
    WriteFile(Path("frase"), "frase\n");
    const std::string log = Path("log").string();
    const std::string before = "primera l\xc3\xadnea\n";
    const std::string other = "l\xc3\xadnea de otro proceso\n";
    struct Case {
        bool appended;
        int signal; // 0: the run fails by itself
    };
    const Case cases[] = {{false, 0}, {true, 0}, {false, SIGTERM}, {true, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "appended " << c.appended << " signal " << c.signal);
        WriteFile(log, before);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[1]);
            LimitFileSizes();
            const int o = ::open(log.c_str(), O_WRONLY | O_APPEND);
            const int e = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, 2); // where the signal handler speaks
            ::_exit(sigilo::cli::CliMain({"protect", "--password-file", Path("frase"), "--work-factor", "10", "-", "-"},
                                    {pipeFds[0], o, 2}));
        }
        ::close(pipeFds[0]);
        while (fs::file_size(log) == before.size()) // the header
            ::usleep(1000);
        if (c.appended) {
            const int status = InChild([&] {
                const int o = ::open(log.c_str(), O_WRONLY | O_APPEND);
                return ::write(o, other.data(), other.size()) == static_cast<ssize_t>(other.size()) ? 0 : 1;
            });
            ASSERT_EQ(status, 0);
        }
        if (c.signal != 0) {
            ::kill(pid, c.signal);
        } else {
            const std::string data(1 << 20, 'd'); // more than the limit
            (void)!::write(pipeFds[1], data.data(), data.size());
        }
        ::close(pipeFds[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        }
        const std::string now = ReadFile(log);
        const std::string err = ReadFile(Path("err"));
        const std::string partial =
            "sigilo-cli: salida est\xc3\xa1ndar: se ha dejado a medias, porque otro proceso tambi\xc3\xa9n ha "
            "escrito en el archivo\n";
        if (c.appended) {
            EXPECT_EQ(now.rfind(before, 0), 0u);
            EXPECT_NE(now.find(other), std::string::npos);
            EXPECT_GT(now.size(), before.size() + other.size());
            EXPECT_NE(err.find(partial), std::string::npos) << err;
        } else {
            EXPECT_EQ(now, before);
            EXPECT_EQ(err.find(partial), std::string::npos) << err;
        }
    }
}

// protect and unprotect into ">> log", ended by SIGTERM at a random moment
// once writing has begun, round after round: every time the log is cut back
// to what it held, and nothing says another process wrote to it. A signal
// that comes as a write returns is the case to catch.
TEST_F(InPlaceStream, ASignalAtAnyMomentOfWritingCutsBackOurBytesOnly)
{
    WriteFile(Path("frase"), "frase\n");
    std::string plain(8 << 20, '\0');
    std::mt19937_64 bytes(8);
    for (char& c : plain)
        c = static_cast<char>(bytes());
    WriteFile(Path("plano"), plain);
    ASSERT_EQ(Run({"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("plano"), Path("doc")}).status,
              0);
    const std::string log = Path("log").string();
    const std::string before = "lo de antes\n";
    const std::random_device::result_type seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    int cut = 0; // rounds the signal ended
    for (int round = 0; round < 120; ++round) {
        const bool protect = round % 2 == 0;
        WriteFile(log, before);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, log.c_str(), IN_MODIFY | IN_CLOSE_WRITE), 0);
        const std::vector<std::string> args =
            protect ? std::vector<std::string>{"protect", "--password-file", Path("frase"), "--work-factor", "10",
                                               Path("plano"), "-"}
                    : std::vector<std::string>{"unprotect", "--password-file", Path("frase"), Path("doc"), "-"};
        const pid_t pid = ::fork();
        if (pid == 0) {
            sigilo::cli::InstallSignalHandling();
            const int o = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const int e = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(e, 2); // where the signal handler speaks
            ::_exit(sigilo::cli::CliMain(args, {0, o, 2}));
        }
        // The first write (or the end of the run), then a random point of
        // the writing that follows.
        char events[4096];
        (void)!::read(watch, events, sizeof events);
        ::close(watch);
        const unsigned spins = std::uniform_int_distribution<unsigned>(0, 4000000)(rng);
        volatile unsigned spun = 0;
        while (spun < spins)
            spun = spun + 1u;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now = ReadFile(log);
        const std::string err = ReadFile(Path("err"));
        if (WIFSIGNALED(status)) {
            ASSERT_EQ(WTERMSIG(status), SIGTERM);
            ASSERT_EQ(err, "") << "round " << round;
            // A signal after the run was done (on its way out, which takes a
            // while under a sanitizer) finds the output whole, and keeps it.
            const bool whole = protect ? now.size() == before.size() + std::filesystem::file_size(Path("doc"))
                                       : now == before + plain;
            if (whole && now.rfind(before, 0) == 0)
                continue;
            ++cut;
            ASSERT_EQ(now.size(), before.size()) << "round " << round << (protect ? " protect" : " unprotect");
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
            ASSERT_EQ(now.rfind(before, 0), 0u);
            if (!protect) {
                ASSERT_EQ(now.substr(before.size()), plain);
            }
        }
    }
    EXPECT_GT(cut, 0) << "no round was ended by the signal";
}

} // namespace
