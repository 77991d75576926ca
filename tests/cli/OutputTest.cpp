// Where the output goes: streams, devices, pipes, a full disk.
#include "tests/cli/CliTestUtil.h"

#include <thread>

namespace {

class Output : public CliTest {};

// The child mounts a private /dev, so writing to /dev/null and /dev/full never touches the host's
// devices. Each case checks the exit status and whether the ciphertext reached the redirected
// descriptor 1. It also checks that lstat still reports the name's old type: a device stays a
// device and a link stays a link, never a regular file.
TEST_F(Output, DevicesAndDescriptorNamesAreWrittenAsStreams)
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
        // Cases are numbered from 11. A wrong status, type or destination for /dev/full, the
        // second case, returns 12, and a wrong message for it returns 62.
        int number = 10;
        for (const auto& c : cases) {
            ++number;
            // The names stand for this process's own descriptor 1.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::close(o);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int s = sigilo::cli::CliMain({"encrypt", in, c.output}, {0, 1, e});
            ::close(e);
            if (s != c.status || TypeOf(c.output.c_str()) != c.type ||
                (ReadFile(out) == Enciphered(plain)) != c.written)
                return number;
            // Only /dev/full fails. The message must name the output as it was given, followed by
            // the ENOSPC text.
            if (c.status != 0 && ReadFile(err) != "sigilo-cli: " + c.output + ": No queda espacio en el dispositivo\n")
                return number + 50;
        }
        return 0;
    });
    if (status == kCannotSetUp)
        GTEST_SKIP() << "needs a private mount namespace (root)";
    EXPECT_EQ(status, 0) << "case " << status;
}

// 3 MiB is far more than a pipe buffer holds, so the reader thread must drain the FIFO while the
// run writes. Its ReadFile also opens the reading end; without that, the run's open for writing
// would block.
TEST_F(Output, ANamedPipeGetsTheOutputAndStaysAPipe)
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
    // lstat must still see a FIFO: the output went through the pipe and did not replace it.
    EXPECT_EQ(TypeOf(Path("pipe").c_str()), static_cast<mode_t>(S_IFIFO));
}

// A 1 MiB input cannot fit on a 64 KiB tmpfs, so the run must fail with ENOSPC. The message names
// only out.txt.
TEST_F(Output, AFullDiskNamesTheOutputOnly)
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
        const int s = sigilo::cli::CliMain({"encrypt", Path("mid.txt"), mnt + "/out.txt"}, {0, 1, e});
        // What is left on the small disk, for the parent to see.
        const bool untouched = ReadFile(mnt + "/out.txt") == "lo de antes" && Files(mnt).size() == 1;
        // A status of 1 means the old text and a lone directory entry survived. 101 would mean the
        // run failed but left the small disk changed.
        return untouched ? s : 100 + s;
    });
    if (status == kCannotSetUp)
        GTEST_SKIP() << "needs a private mount namespace (root)";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(Path("err")), "sigilo-cli: " + mnt + "/out.txt: No queda espacio en el dispositivo\n");
}

} // namespace
