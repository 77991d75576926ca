// A protected document's plaintext goes nowhere but the OUTPUT named, and
// only once it is proven: every file a run makes is searched for it, while
// the run goes on, after it succeeds, after a damaged file, after kill -9.
#include "protect/Age.h"
#include "tests/cli/CliTestUtil.h"

#include <sys/ioctl.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view kMarker = "TEXTO-EN-CLARO-7f3a";

enum class In { File, Pipe };             // standard input: "< doc.age", or a pipe
enum class Out { Pipe, InPlace, Named };  // "| ...", "> out", OUTPUT out
enum class Doc { Whole, Damaged, Plain }; // what the run reads

struct Scenario {
    const char* name;
    bool protect; // protect the plaintext; else unprotect the document
    In in;
    Out out;
};

const Scenario kScenarios[] = {
    {"unprotect < file | pipe", false, In::File, Out::Pipe},   {"unprotect pipe | pipe", false, In::Pipe, Out::Pipe},
    {"unprotect < file > out", false, In::File, Out::InPlace}, {"unprotect pipe > out", false, In::Pipe, Out::InPlace},
    {"unprotect pipe out", false, In::Pipe, Out::Named},       {"protect pipe | pipe", true, In::Pipe, Out::Pipe},
    {"protect pipe out", true, In::Pipe, Out::Named},
};

class Plaintext : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        for (const char* d : {"src", "tmp", "target"})
            fs::create_directory(Path(d));
        std::string line(kMarker);
        line += '\n';
        for (int i = 0; plain_.size() < (3u << 20); ++i)
            plain_ += line;
        WriteFile(Path("src/frase"), "frase\n");
        WriteFile(Path("src/plain"), plain_);
        const std::string doc = sigilo::protect::ProtectBytes(plain_, "frase", false, 10);
        WriteFile(Path("src/doc"), doc);
        std::string damaged = doc;
        damaged[doc.size() - 3] = static_cast<char>(damaged[doc.size() - 3] ^ 1); // the last chunk
        WriteFile(Path("src/damaged"), damaged);
    }

    // A run in a child, with $TMPDIR its own folder.
    struct Child {
        pid_t pid = -1;
        int feed = -1;    // the input pipe's writing end
        int inRead = -1;  // and a reading end kept, to see it drained
        int outRead = -1; // the output pipe's reading end
    };

    Child Start(const Scenario& s, Doc doc)
    {
        const std::string source = Path(doc == Doc::Plain   ? "src/plain"
                                        : doc == Doc::Whole ? "src/doc"
                                                            : "src/damaged");
        std::vector<std::string> args = {s.protect ? "protect" : "unprotect", "--password-file", Path("src/frase")};
        if (s.protect)
            args.insert(args.end(), {"--work-factor", "10"});
        args.emplace_back("-");
        args.emplace_back(s.out == Out::Named ? Path("target/out").string() : "-");
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            ::alarm(60);
            ::setenv("TMPDIR", Path("tmp").c_str(), 1);
            const int i = s.in == In::File ? ::open(source.c_str(), O_RDONLY) : in[0];
            const int o =
                s.out == Out::InPlace ? ::open(Path("target/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : out[1];
            const int e = ::open(Path("src/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::close(in[1]);
            ::close(out[0]);
            ::_exit(sigilo::cli::CliMain(args, {i, o, e}));
        }
        ::close(out[1]);
        c.outRead = out[0];
        if (s.in == In::Pipe) {
            c.feed = in[1];
            c.inRead = in[0];
        } else {
            ::close(in[0]);
            ::close(in[1]);
        }
        return c;
    }

    std::string Source(Doc doc) const
    {
        return ReadFile(Path(doc == Doc::Plain ? "src/plain" : doc == Doc::Whole ? "src/doc" : "src/damaged"));
    }

    static void Feed(const Child& c, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t w = ::write(c.feed, bytes.data(), bytes.size());
            ASSERT_GT(w, 0);
            bytes.remove_prefix(static_cast<std::size_t>(w));
        }
    }

    static std::string Drain(int fd)
    {
        std::string all;
        char buf[65536];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            all.append(buf, static_cast<std::size_t>(n));
        return all;
    }

    static int Wait(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Until the child sleeps with its input pipe drained, or its output pipe
    // full: it waits for the test.
    static void WaitUntilItWaits(const Child& c, bool forOutput)
    {
        const int pipeFd = forOutput ? c.outRead : c.inRead;
        const int full = ::fcntl(pipeFd, F_GETPIPE_SZ);
        for (int tries = 0; tries < 2000; ++tries) {
            int queued = 0;
            ::ioctl(pipeFd, FIONREAD, &queued);
            const std::string stat = ReadFile("/proc/" + std::to_string(c.pid) + "/stat");
            const char state = stat.empty() ? '?' : stat[stat.rfind(')') + 2];
            if (state == 'S' && (forOutput ? queued >= full - 4096 : queued == 0))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the run never waited";
    }

    // The files the running child holds open that hold plaintext, but for
    // what it reads and an unnamed file in the target's folder (where OUTPUT
    // is named).
    std::vector<std::string> OpenWithPlaintext(pid_t pid, bool targetAllowed) const
    {
        std::vector<std::string> found;
        const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& e : fs::directory_iterator(fds)) {
            std::error_code ec;
            const std::string link = fs::read_symlink(e.path(), ec).string();
            if (ec || !fs::is_regular_file(e.path(), ec) || link.rfind(Path("src").string() + "/", 0) == 0 ||
                (targetAllowed && link.rfind(Path("target").string() + "/", 0) == 0))
                continue;
            if (ReadFile(e.path()).find(kMarker) != std::string::npos)
                found.push_back(link);
        }
        return found;
    }

    // The files left in the temporary folder and the target's that hold
    // plaintext, but for OUTPUT itself when it may.
    std::vector<std::string> LeftWithPlaintext(bool outputMay) const
    {
        std::vector<std::string> found;
        for (const char* d : {"tmp", "target"})
            for (const auto& e : fs::recursive_directory_iterator(Path(d)))
                if (!(outputMay && e.path() == Path("target/out")) &&
                    ReadFile(e.path()).find(kMarker) != std::string::npos)
                    found.push_back(e.path().string());
        return found;
    }

    void Clear()
    {
        for (const char* d : {"tmp", "target"}) {
            fs::remove_all(Path(d));
            fs::create_directory(Path(d));
        }
    }

    std::string plain_;
};

TEST_F(Plaintext, OnlyTheOutputGetsItAndOnlyWhenRunSucceeds)
{
    for (const auto& s : kScenarios) {
        SCOPED_TRACE(s.name);
        const Doc docs[] = {Doc::Whole, Doc::Damaged};
        for (const Doc doc : docs) {
            if (s.protect && doc == Doc::Damaged)
                continue;
            Clear();
            const Doc reads = s.protect ? Doc::Plain : doc;
            const Child c = Start(s, reads);
            if (c.feed >= 0) {
                Feed(c, Source(reads));
                ::close(c.feed);
                ::close(c.inRead);
            }
            const std::string piped = Drain(c.outRead);
            ::close(c.outRead);
            const int status = Wait(c.pid);
            const bool whole = doc == Doc::Whole;
            EXPECT_EQ(status, whole ? 0 : 4) << ReadFile(Path("src/err"));
            EXPECT_EQ(LeftWithPlaintext(whole), std::vector<std::string>{});
            const std::string written = s.out == Out::Pipe ? piped : ReadFile(Path("target/out"));
            if (!whole) {
                EXPECT_EQ(written, "");
            } else if (s.protect) {
                EXPECT_EQ(sigilo::protect::UnprotectBytes(written, "frase").View(), plain_);
            } else {
                EXPECT_EQ(written, plain_);
            }
        }
    }
}

TEST_F(Plaintext, AKilledRunLeavesItNowhere)
{
    for (const auto& s : kScenarios) {
        SCOPED_TRACE(s.name);
        // Where it is killed: half way through a piped INPUT, and where the
        // OUTPUT pipe is full and nobody reads it.
        for (const bool atOutput : {false, true}) {
            if ((atOutput && s.out != Out::Pipe) || (!atOutput && s.in != In::Pipe))
                continue;
            SCOPED_TRACE(atOutput ? "at the output" : "half way through the input");
            Clear();
            const Doc reads = s.protect ? Doc::Plain : Doc::Whole;
            const Child c = Start(s, reads);
            const std::string source = Source(reads);
            if (c.feed >= 0)
                Feed(c, atOutput ? std::string_view(source) : std::string_view(source).substr(0, source.size() / 2));
            if (atOutput && c.feed >= 0)
                ::close(c.feed);
            WaitUntilItWaits(c, atOutput);
            EXPECT_EQ(OpenWithPlaintext(c.pid, s.out == Out::Named), std::vector<std::string>{});
            ::kill(c.pid, SIGKILL);
            EXPECT_EQ(Wait(c.pid), 128 + SIGKILL);
            if (c.feed >= 0 && !atOutput)
                ::close(c.feed);
            if (c.inRead >= 0)
                ::close(c.inRead);
            ::close(c.outRead);
            EXPECT_EQ(LeftWithPlaintext(false), std::vector<std::string>{});
        }
    }
}

} // namespace
