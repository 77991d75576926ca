#pragma once

#include "cipher/LineCipher.h"
#include "cli/SigiloCli.h"
#include "cli/SignalCleanup.h"
#include "tests/support/DocumentSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary);
    out << data;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Status a forked child exits with when it cannot set up what the test needs
// (a private mount namespace needs root).
inline constexpr int kCannotSetUp = 77;

// Runs f in a child process and gives its exit status (128 + N for signal N).
inline int InChild(const std::function<int()>& f)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = f();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The default set's enciphered form of a file, as the window saves it.
inline std::string Enciphered(const std::string& plain)
{
    return sigilo::support::RunOverFile(sigilo::RunKind::Encrypt, sigilo::LineCipher(), plain);
}

// In a child process: a mount namespace of its own, so that what it mounts
// is seen by nobody else.
inline bool PrivateMounts()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A private /dev with null, full and the descriptor links, never the real one.
inline bool PrivateDev()
{
    return PrivateMounts() && ::mount("none", "/dev", "tmpfs", 0, "size=64k,mode=755") == 0 &&
           ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) == 0 &&
           ::mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) == 0 && ::symlink("/proc/self/fd", "/dev/fd") == 0 &&
           ::symlink("/proc/self/fd/1", "/dev/stdout") == 0;
}

inline mode_t TypeOf(const char* path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// In a child process: sigilo-cli's signal handling, and files of 64 KiB at
// the most, as `ulimit -f 64` makes them.
inline void LimitFileSizes()
{
    sigilo::cli::InstallSignalHandling();
    const rlimit limit{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A fresh folder per test, and the tool run in this process with stdin,
// stdout and stderr on files in it.
class CliTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("sigilo-cli-test-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    Outcome Run(const std::vector<std::string>& args, const std::string& stdinData = "")
    {
        WriteFile(Path(".stdin"), stdinData);
        const int in = ::open(Path(".stdin").c_str(), O_RDONLY);
        const int out = ::open(Path(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(Path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int status = sigilo::cli::CliMain(args, {in, out, err});
        ::close(in);
        ::close(out);
        ::close(err);
        return {status, ReadFile(Path(".stdout")), ReadFile(Path(".stderr"))};
    }

    // The files in a folder (this test's by default), apart from the test's
    // own stdio files.
    std::vector<std::string> Files(const fs::path& dir = {}) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.empty() ? dir_ : dir))
            if (e.path().filename().string().rfind(".std", 0) != 0)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};
