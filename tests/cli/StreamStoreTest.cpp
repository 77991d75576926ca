// The run over a stream of lines: long lines, and an input that changes.
#include "cli/StreamStore.h"
#include "cli/Input.h"
#include "cli/Output.h"
#include "document/Failure.h"
#include "document/FileForm.h"
#include "tests/cli/CliTestUtil.h"

#include <pty.h>

#include <csignal>
#include <thread>

namespace {

class StreamStore : public CliTest {};

// An output that keeps what it is given, and calls back on its first write.
class KeptOutput final : public sigilo::cli::Output {
public:
    explicit KeptOutput(std::function<void()> onFirstWrite = {})
        : Output("salida"), onFirstWrite_(std::move(onFirstWrite))
    {
    }
    void Write(std::string_view data) override
    {
        if (onFirstWrite_)
            std::exchange(onFirstWrite_, {})();
        kept.append(data);
    }
    void Commit() override { committed = true; }

    std::string kept;
    bool committed = false;

private:
    std::function<void()> onFirstWrite_;
};

// The cause a run gives, or "" when it succeeds.
std::string RunCause(sigilo::cli::StreamLineStore& store, sigilo::cli::Output& output,
                     sigilo::RunKind kind = sigilo::RunKind::Encrypt)
{
    sigilo::NoProgress none;
    try {
        store.Run(kind, sigilo::LineCipher(), output, none);
        return "";
    } catch (const sigilo::Failure& f) {
        return f.File() + ": " + f.Cause();
    }
}

} // namespace

TEST_F(StreamStore, ALongLineIsRefusedWhereItPassesTheLimit)
{
    // A sparse file of 1 GiB, one line of zero bytes; read with a 1 MiB limit,
    // then counted with the real one.
    const std::string path = Path("cero").string();
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
    }
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    sigilo::cli::Input input(path, 0);
    sigilo::cli::StreamLineStore store(input, false, kLimit);
    KeptOutput output;
    EXPECT_EQ(RunCause(store, output), path + ": " + sigilo::LineTooLong("", kLimit).Cause());
    EXPECT_LE(::lseek(input.Get(), 0, SEEK_CUR), static_cast<off_t>(kLimit + 2 * sigilo::cli::Input::kChunk));
    EXPECT_FALSE(output.committed);

    sigilo::cli::Input counted(path, 0);
    try {
        counted.Prepare();
        ADD_FAILURE() << "counted it all";
    } catch (const sigilo::LineTooLong& e) {
        EXPECT_EQ(e.File(), path);
        EXPECT_NE(e.Cause().find("256 MiB"), std::string::npos) << e.Cause();
    }
    EXPECT_LE(::lseek(counted.Get(), 0, SEEK_CUR),
              static_cast<off_t>(sigilo::kMaxDocumentBytes + 2 * sigilo::cli::Input::kChunk));
}

TEST_F(StreamStore, ALineAtTheLimitIsDecipheredThoughItsFileFormIsLonger)
{
    // Every byte but 0 and the breaks, so the file is the line itself:
    // enciphered, some become 0, LF or CR, held escaped in two bytes each.
    constexpr std::size_t kLimit = 4096;
    std::string plain;
    for (std::size_t i = 0; plain.size() < kLimit; ++i)
        if (const auto b = static_cast<char>(i % 256); b != '\0' && b != '\r' && b != '\n')
            plain.push_back(b);
    const std::string path = Path("linea").string();
    WriteFile(path, plain);
    std::string enciphered;
    {
        sigilo::cli::Input input(path, 0);
        sigilo::cli::StreamLineStore store(input, false, kLimit);
        KeptOutput output;
        ASSERT_EQ(RunCause(store, output), "");
        enciphered = output.kept;
    }
    ASSERT_GT(enciphered.size(), kLimit);
    WriteFile(path, enciphered);
    sigilo::cli::Input input(path, 0);
    sigilo::cli::StreamLineStore store(input, false, kLimit);
    KeptOutput output;
    ASSERT_EQ(RunCause(store, output, sigilo::RunKind::Decrypt), "");
    EXPECT_EQ(output.kept, plain);
}

TEST_F(StreamStore, AnEndlessPipeIsRefusedWithoutASpool)
{
    // The temporary folder on a 1 MiB file system of its own: a spool of the
    // input would fill it long before the line is too long.
    const fs::path tmp = Path("tmp");
    fs::create_directory(tmp);
    const std::string out = Path("out").string();
    const std::string err = Path("err").string();
    WriteFile(out, "lo de antes");
    const int status = InChild([&] {
        if (!PrivateMounts() || ::mount("none", tmp.c_str(), "tmpfs", 0, "size=1m,mode=700") != 0)
            return kCannotSetUp;
        ::setenv("TMPDIR", tmp.c_str(), 1);
        int number = 10;
        for (const char* command : {"encrypt", "decrypt"}) {
            ++number;
            int fds[2];
            if (::pipe(fds) != 0)
                return 2;
            ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20); // fewer turns between the two
            const pid_t writer = ::fork();
            if (writer == 0) {
                ::close(fds[0]);
                const std::string block(1 << 20, 'x');
                while (::write(fds[1], block.data(), block.size()) > 0) {
                }
                ::_exit(0);
            }
            ::close(fds[1]);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int s = sigilo::cli::CliMain({command, "-", out}, {fds[0], 1, e});
            ::close(e);
            ::close(fds[0]);
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
            if (s != 1 || ReadFile(out) != "lo de antes")
                return number;
            if (ReadFile(err) !=
                "sigilo-cli: entrada estándar: " + sigilo::LineTooLong("", sigilo::kMaxDocumentBytes).Cause() + "\n")
                return number + 50;
        }
        return 0;
    });
    if (status == kCannotSetUp)
        GTEST_SKIP() << "needs a private mount namespace (root)";
    EXPECT_EQ(status, 0) << ReadFile(err);
}

TEST_F(StreamStore, AnInputThatChangesWhileReadIsRefused)
{
    // Lines of 100 bytes, 3 MiB in all: the first piece written out comes
    // while most of the input is still to be read.
    std::string plain;
    while (plain.size() < (std::size_t{3} << 20))
        plain += std::string(98, 'a') + "\r\n";
    const std::string path = Path("in").string();
    struct Case {
        const char* what;
        bool counted;
        std::function<void()> change; // done on the first write
    };
    const Case cases[] = {
        {"shrinks", false, [&] { ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0); }},
        {"grows", false, [&] { WriteFile(path, plain + plain); }},
        {"shrinks, counted", true, [&] { ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0); }},
        {"grows, counted", true, [&] { WriteFile(path, plain + "mas\r\n"); }},
        {"stays", false, [] {}},
        {"stays, counted", true, [] {}},
    };
    for (const auto& c : cases) {
        WriteFile(path, plain);
        sigilo::cli::Input input(path, 0);
        if (c.counted)
            input.Prepare();
        sigilo::cli::StreamLineStore store(input, c.counted);
        KeptOutput output(c.change);
        const bool stays = std::string_view(c.what).rfind("stays", 0) == 0;
        EXPECT_EQ(RunCause(store, output), stays ? "" : path + ": " + std::string(sigilo::text::kChangedWhileRead))
            << c.what;
        EXPECT_EQ(output.committed, stays) << c.what;
        if (stays) {
            EXPECT_EQ(output.kept, Enciphered(plain)) << c.what;
        }
    }
}

TEST_F(StreamStore, OnATerminalTheLinesAreCountedAndTheBarDrawn)
{
    // 8 MiB of lines, standard error a terminal: counted first, a bar to 100 %.
    std::string plain;
    while (plain.size() < (std::size_t{8} << 20))
        plain += "una linea de texto corriente, de las de siempre\r\n";
    WriteFile(Path("in"), plain);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string shown;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            shown.append(buffer, static_cast<std::size_t>(n));
    });
    const int in = ::open("/dev/null", O_RDONLY);
    const int status = sigilo::cli::CliMain({"encrypt", Path("in"), Path("out")}, {in, 1, slave});
    ::close(in);
    ::close(slave); // the reader then sees the end
    reader.join();
    ::close(master);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_EQ(ReadFile(Path("out")), Enciphered(plain));
    EXPECT_NE(shown.find("] 0 %"), std::string::npos) << shown.substr(0, 200);
    EXPECT_NE(shown.find("] 100 %"), std::string::npos) << shown.substr(shown.size() > 200 ? shown.size() - 200 : 0);
}
