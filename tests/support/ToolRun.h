#pragma once

// Running the reference tools (age, age-keygen, ssh-keygen) from a test: no
// shell between, standard output read through a pipe, or a terminal of the
// tool's own that answers its passphrase prompts.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace sigilo::test {

inline bool Installed(const char* tool)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access((std::filesystem::path(dir) / tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

inline std::vector<char*> Argv(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

struct ToolRun {
    int status = -1;
    std::string out; // standard output (or, on a terminal, all it printed)
};

// Runs the tool with these arguments; its standard output is read through
// a pipe.
inline ToolRun Tool(std::vector<std::string> args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        auto argv = Argv(args);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    ToolRun r;
    char buf[4096];
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
        r.out.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

// The same on a terminal of its own, answering every passphrase prompt (age
// reads a passphrase only from a terminal).
inline ToolRun ToolOnATerminal(std::vector<std::string> args, const std::string& passphrase)
{
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        auto argv = Argv(args);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ToolRun r;
    std::size_t answered = 0; // how far the output was looked at
    char buf[4096];
    for (ssize_t got; (got = read(master, buf, sizeof buf)) > 0;) {
        r.out.append(buf, static_cast<std::size_t>(got));
        const auto prompt = r.out.find("assphrase", answered);
        if (prompt != std::string::npos) {
            answered = prompt + 9;
            const std::string line = passphrase + "\r";
            (void)!write(master, line.data(), line.size());
        }
    }
    close(master);
    waitpid(pid, &r.status, 0);
    return r;
}

inline bool Succeeded(const ToolRun& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

} // namespace sigilo::test
