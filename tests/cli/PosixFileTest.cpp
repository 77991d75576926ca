// sigilo-cli's files: special files, links, modes, interrupted runs, limits.
#include "tests/cli/CliTestUtil.h"

#include "cipher/LineCipher.h"
#include "cli/PasswordInput.h"
#include "cli/PosixFile.h"
#include "document/Failure.h"
#include "document/Password.h"
#include "tests/support/DocumentSupport.h"

#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <chrono>
#include <thread>

using sigilo::cli::Input;
using sigilo::cli::Output;

namespace {

// The reference ciphertext: a default LineCipher with no password, run over the plain text.
std::string Enciphered(const std::string& plain)
{
    return sigilo::support::RunOverFile(sigilo::RunKind::Encrypt, sigilo::LineCipher(), plain);
}

// In a child process: a mount namespace of its own, so that what it mounts
// is seen by nobody else.
bool PrivateMounts()
{
    // unshare gives the child its own mount table. Remounting / recursively as private keeps later
    // mounts from spreading back to the host. Both need privilege, so false leads to a skip.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A private /dev with null, full and the descriptor links, never the real one.
bool PrivateDev()
{
    // A tmpfs over /dev hides the real nodes. mknod recreates null (1,3) and full (1,7), and
    // /dev/fd and /dev/stdout become links into /proc/self/fd, so they resolve to the calling
    // process's descriptors.
    return PrivateMounts() && ::mount("none", "/dev", "tmpfs", 0, "size=64k,mode=755") == 0 &&
           ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
           ::mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) == 0 && ::symlink("/proc/self/fd", "/dev/fd") == 0 &&
           ::symlink("/proc/self/fd/1", "/dev/stdout") == 0;
}

// lstat does not follow links, so a link reports S_IFLNK. A name that cannot be stat'ed gives 0.
mode_t TypeOf(const char* path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class PosixFile : public CliTest {};

// In a child process: sigilo-cli's signal handling, and files of 64 KiB at
// the most, as `ulimit -f 64` makes them.
void LimitFileSizes()
{
    sigilo::cli::InstallSignalHandling();
    // Soft and hard limits are both 64 << 10 = 65536 bytes. With the 1 MiB inputs used here, a
    // write crosses the limit, and the tests expect the run to report "File too large" and exit 1
    // rather than be killed.
    const rlimit limit{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The same scenario as the Output test, through sigilo::CliMain; here the ENOSPC text is expected
// in English.
TEST_F(PosixFile, DevicesAndDescriptorNamesAreWrittenAsStreams)
{
    const std::string plain = "hola\r\nmundo\r\n";
    WriteFile(Path("in"), plain);
    const std::string in = Path("in").string();
    const std::string out = Path("stdout").string();
    const std::string err = Path("stderr").string();
    // Each case runs in the child; a failing case exits with its number.
    const int status = InChild([&] {
        if (!PrivateDev())
            return kCannotSetUp;
        struct Case {
            std::string output;
            int status;
            mode_t type;  // of the output's name afterwards
            bool written; // the enciphered text reaches the test's stdout file
        };
        const Case cases[] = {
            {"/dev/null", 0, S_IFCHR, false}, {"/dev/full", 1, S_IFCHR, false},      {"/dev/stdout", 0, S_IFLNK, true},
            {"/dev/fd/1", 0, S_IFLNK, true},  {"/proc/self/fd/1", 0, S_IFLNK, true},
        };
        // As before, a failing case returns 11 to 15, plus 50 for a wrong message.
        int number = 10;
        for (const auto& c : cases) {
            ++number;
            // The names stand for this process's own descriptor 1.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::close(o);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int s = sigilo::CliMain({"encrypt", in, c.output}, {0, 1, e});
            ::close(e);
            if (s != c.status || TypeOf(c.output.c_str()) != c.type ||
                (ReadFile(out) == Enciphered(plain)) != c.written)
                return number;
            if (c.status != 0 && ReadFile(err) != "sigilo-cli: " + c.output + ": No space left on device\n")
                return number + 50;
        }
        return 0;
    });
    if (status == kCannotSetUp)
        GTEST_SKIP() << "needs a private mount namespace (root)";
    EXPECT_EQ(status, 0) << "case " << status;
}

// As in the Output test: the reader must run alongside, and the FIFO must survive as a FIFO.
TEST_F(PosixFile, ANamedPipeGetsTheOutputAndStaysAPipe)
{
    const std::string plain = std::string(3 << 20, 'p') + "\r\nfin";
    WriteFile(Path("in"), plain);
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(Path("pipe")); });
    const auto r = Run({"encrypt", Path("in"), Path("pipe")});
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, Enciphered(plain));
    EXPECT_EQ(TypeOf(Path("pipe").c_str()), static_cast<mode_t>(S_IFIFO));
}

// The chain is doc.txt → hop → real/doc.txt. Both links must survive, and the real file is
// rewritten with its old mode minus setuid and setgid. Traced: 04755 becomes 0755 and 02775
// becomes 0775, while the sticky bit in 01644 stays.
TEST_F(PosixFile, LinksAreFollowedAndTheModeKeptWithoutSetId)
{
    struct Case {
        mode_t before, after;
    };
    const Case cases[] = {{0640, 0640}, {0600, 0600}, {04755, 0755}, {02775, 0775}, {01644, 01644}};
    fs::create_directory(Path("real"));
    const std::string plain = "uno\r\ndos";
    for (const auto& c : cases) {
        WriteFile(Path("real/doc.txt"), plain);
        ASSERT_EQ(::chmod(Path("real/doc.txt").c_str(), c.before), 0);
        // Only root can chown to 1234:5678. In that case owner and group must carry over too.
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(Path("real/doc.txt").c_str(), 1234, 5678), 0);
        }
        fs::remove(Path("hop"));
        fs::remove(Path("doc.txt"));
        fs::create_symlink("real/doc.txt", Path("hop"));
        fs::create_symlink("hop", Path("doc.txt")); // a link to a link
        const auto r = Run({"encrypt", Path("doc.txt"), Path("doc.txt")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(Path("doc.txt")));
        EXPECT_TRUE(fs::is_symlink(Path("hop")));
        EXPECT_EQ(ReadFile(Path("real/doc.txt")), Enciphered(plain));
        struct stat st {};
        ASSERT_EQ(::stat(Path("real/doc.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        // The real folder holds nothing but the document, so no temporary is left beside it.
        EXPECT_EQ(Files(Path("real")), std::vector<std::string>{"doc.txt"});
    }
    // A link to a name that does not exist yet makes that file.
    fs::create_symlink("real/nuevo.txt", Path("nuevo.txt"));
    // The link points to a name that does not exist yet. The run must create the file there and
    // leave the link a link.
    ASSERT_EQ(Run({"encrypt", "-", Path("nuevo.txt")}, plain).status, 0);
    EXPECT_EQ(ReadFile(Path("real/nuevo.txt")), Enciphered(plain));
    EXPECT_TRUE(fs::is_symlink(Path("nuevo.txt")));
}

TEST_F(PosixFile, NamesUpToTheLongestAFolderTakes)
{
    // 255 bytes is the usual per-name limit on Linux file systems. Every length up to it must be
    // written under that exact name.
    for (const std::size_t length : {240u, 241u, 250u, 255u}) {
        const std::string name(length, 'n');
        const auto r = Run({"encrypt", "-", Path(name)}, "texto");
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(ReadFile(Path(name)), Enciphered("texto"));
        fs::remove(Path(name));
    }
    // With each output removed, an empty listing shows no other file was left behind.
    EXPECT_TRUE(Files().empty());
}

TEST_F(PosixFile, AnInterruptedRunLeavesNoTemporaryFile)
{
    struct Case {
        bool unnamed; // as on a file system with unnamed files, or without
        int signal;
    };
    // SIGKILL is tried only with unnamed files. It cannot be caught, so only a file that never had
    // a name can vanish without cleanup.
    const Case cases[] = {{true, SIGINT},  {true, SIGTERM},  {true, SIGHUP}, {true, SIGKILL},
                          {false, SIGINT}, {false, SIGTERM}, {false, SIGHUP}};
    WriteFile(Path("out"), "lo de antes");
    for (const auto& c : cases) {
        // The child writes to this pipe only after 1 MiB of output is written, so the signal
        // arrives in the middle of a run.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            sigilo::cli::InstallSignalHandling();
            Output output(Path("out").string(), -1, c.unnamed);
            output.Write(std::string(1 << 20, 'x'));
            (void)!::write(ready[1], "r", 1);
            // Keeps the child alive, with output pending, until the signal comes.
            while (true)
                ::pause();
        }
        char r = 0;
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        if (!c.unnamed) { // the hidden name exists while the run goes on
            // The listing shows "out" and the hidden temporary.
            EXPECT_EQ(Files().size(), 2u);
        }
        ::kill(pid, c.signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Even after cleaning up, the child must end by that same signal, not by a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.signal;
        EXPECT_EQ(Files(), std::vector<std::string>{"out"}) << "signal " << c.signal << " unnamed " << c.unnamed;
        // The old content is untouched, since the run never finished.
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes");
    }
}

TEST_F(PosixFile, AFileSizeLimitIsAnErrorWithAMessage)
{
    WriteFile(Path("in"), std::string(1 << 20, 'a'));
    WriteFile(Path("out"), "lo de antes");
    const std::string err = Path("err").string();
    const int status = InChild([&] {
        LimitFileSizes();
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return sigilo::CliMain({"encrypt", Path("in"), Path("out")}, {0, 1, e});
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(Path("err")), "sigilo-cli: " + Path("out").string() + ": File too large\n");
    EXPECT_EQ(ReadFile(Path("out")), "lo de antes");
    // Only the three test files remain, so the temporary was removed after the size-limit failure.
    EXPECT_EQ(Files(), (std::vector<std::string>{"err", "in", "out"}));
}

// As in the Output test, with the English ENOSPC text.
TEST_F(PosixFile, AFullDiskNamesTheOutputOnly)
{
    WriteFile(Path("mid.txt"), std::string(1 << 20, 'a'));
    fs::create_directory(Path("mnt"));
    const std::string err = Path("err").string();
    const std::string mnt = Path("mnt").string();
    const int status = InChild([&] {
        if (!PrivateMounts() || ::mount("none", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
            return kCannotSetUp;
        WriteFile(mnt + "/out.txt", "lo de antes");
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int s = sigilo::CliMain({"encrypt", Path("mid.txt"), mnt + "/out.txt"}, {0, 1, e});
        // What is left on the small disk, for the parent to see.
        const bool untouched = ReadFile(mnt + "/out.txt") == "lo de antes" && Files(mnt).size() == 1;
        return untouched ? s : 100 + s;
    });
    if (status == kCannotSetUp)
        GTEST_SKIP() << "needs a private mount namespace (root)";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(Path("err")), "sigilo-cli: " + mnt + "/out.txt: No space left on device\n");
}

// The same five routes as in the PasswordInput test, through sigilo::CliMain.
TEST_F(PosixFile, ThePasswordCannotComeFromTheInput)
{
    WriteFile(Path("in"), "clave\r\ntexto\r\n");
    ::symlink("in", Path("alias").c_str());
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"encrypt", "--password-file", "/dev/stdin", "-", Path("out")}},
        {{"encrypt", "--password-file", "/proc/self/fd/0", "-", Path("out")}},
        {{"encrypt", "--password-file", Path("in"), Path("in"), Path("out")}},
        {{"encrypt", "--password-file", Path("alias"), Path("in"), Path("out")}},
        {{"encrypt", "--password-stdin", Path("in"), Path("out")}}, // stdin is that file too
    };
    for (const auto& c : cases) {
        const std::string err = Path(".stderr").string();
        const int status = InChild([&] {
            // /dev/stdin stands for this process's descriptor 0.
            const int in = ::open(Path("in").c_str(), O_RDONLY);
            ::dup2(in, 0);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return sigilo::CliMain(c.args, {0, 1, e});
        });
        EXPECT_EQ(status, 1) << testing::PrintToString(c.args);
        EXPECT_NE(ReadFile(Path(".stderr")).find("la contraseña no puede salir de la misma ENTRADA"), std::string::npos)
            << ReadFile(Path(".stderr"));
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

TEST_F(PosixFile, AnInputThatNeverEndsIsRefused)
{
    // /dev/zero never reaches end of file. Prepare with a limit of 4 << 20 = 4194304 bytes must
    // throw a Failure naming the file and "4 MiB", rather than read forever.
    Input zero("/dev/zero", 0);
    try {
        zero.Prepare(std::uint64_t{4} << 20);
        // Reached only if Prepare returned, meaning it read the endless input.
        ADD_FAILURE() << "read it all";
    } catch (const sigilo::Failure& f) {
        EXPECT_EQ(f.File(), "/dev/zero");
        EXPECT_NE(f.Cause().find("4 MiB"), std::string::npos) << f.Cause();
    }
}

// The same check as in the PasswordInput test: a prompt with echo off, then echo restored.
TEST_F(PosixFile, APromptWithoutEchoOnATerminal)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int err = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    sigilo::PasswordKey key;
    std::thread typing([&] {
        // Types only once echo is off, as a person would after the prompt.
        termios t{};
        for (int i = 0; i < 500 && ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (void)!::write(master, "Secreto\n", 8);
    });
    sigilo::cli::ReadPassword(slave, "entrada estándar", err, key);
    typing.join();
    ::close(err);
    EXPECT_EQ(key.Bytes(), "Secreto");
    EXPECT_EQ(ReadFile(Path("err")), "Contraseña: ");
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO) << "echo not restored";
    // What the terminal showed: the line end, never the password.
    char shown[256] = {};
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t n = ::read(master, shown, sizeof shown - 1);
    EXPECT_EQ(std::string(shown, n > 0 ? static_cast<std::size_t>(n) : 0).find("Secreto"), std::string::npos);
    ::close(master);
    ::close(slave);
}

} // namespace

namespace {

TEST_F(PosixFile, AFailedRunCutsARedirectedOutputBack)
{
    // "> out" and ">> out": written in place, and on failure cut back to
    // what the file held before the run.
    WriteFile(Path("in"), std::string(1 << 20, 'a'));
    // Neither open truncates, and lseek puts the offset after "lo de antes", as the shell does for
    // ">>". So in both modes the run writes after the old content.
    for (const int append : {0, O_APPEND}) {
        WriteFile(Path("out"), "lo de antes");
        const std::string out = Path("out").string();
        const int status = InChild([&] {
            // The 64 KiB limit set here makes the 1 MiB encryption fail partway.
            LimitFileSizes();
            const int o = ::open(out.c_str(), O_WRONLY | append);
            ::lseek(o, 0, SEEK_END);
            const int e = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return sigilo::CliMain({"encrypt", Path("in"), "-"}, {0, o, e});
        });
        EXPECT_EQ(status, 1);
        // The failed run must cut the file back to its first 11 bytes.
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes") << "append " << append;
        // And a run that succeeds adds after it.
        const int in = ::open(Path("in").c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_APPEND);
        // Standard error goes to the test's own descriptor 2. A full run appends the whole
        // ciphertext after the old text.
        EXPECT_EQ(sigilo::CliMain({"encrypt", "-", "-"}, {in, o, 2}), 0);
        ::close(in);
        ::close(o);
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes" + Enciphered(std::string(1 << 20, 'a')));
    }
}

} // namespace
