#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Looks for bytes in this process's own memory: every region that is
// readable and writable (heap, stacks, libraries' data, anonymous maps),
// read through /proc/PID/mem, whether the program still uses it or freed it.
namespace memscan {

struct Found {
    std::uintptr_t address;
    std::string region; // the line of /proc/self/maps
};

// The scan of a process that does not run meanwhile: every readable and
// writable region of pid, except the needle itself at own.
inline std::vector<Found> Scan(pid_t pid, std::string_view needle, std::uintptr_t own)
{
    std::vector<Found> found;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<char> buffer(kChunk);
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> regions;
    std::vector<std::string> lines;
    {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(maps, line);) {
            std::uintptr_t start = 0;
            std::uintptr_t end = 0;
            char perms[5] = {};
            if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, perms) != 3)
                continue;
            if (perms[0] != 'r' || perms[1] != 'w' || line.find("[vvar]") != std::string::npos)
                continue;
            regions.emplace_back(start, end);
            lines.push_back(line);
        }
    }
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return {{0, "/proc/PID/mem cannot be read"}};
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const auto [start, end] = regions[r];
        for (std::uintptr_t at = start; at < end;) {
            const std::size_t want = std::min<std::uintptr_t>(kChunk, end - at);
            const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
            for (std::size_t i = chunk.find(needle); i != std::string_view::npos; i = chunk.find(needle, i + 1))
                if (at + i != own)
                    found.push_back({at + i, lines[r]});
            const auto read = static_cast<std::uintptr_t>(got);
            if (at + read >= end || read <= needle.size())
                break;
            at += read - (needle.size() - 1); // overlap, so a needle across two reads is seen
        }
    }
    ::close(mem);
    // Seen twice through the overlap: once is enough.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.address < b.address; });
    found.erase(
        std::unique(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.address == b.address; }),
        found.end());
    return found;
}

// Every place where needle stands in this process, except in the needle
// itself. A child scans while this process waits in a read, so that the
// scan's own work (its buffers, its frames, registers saved on the stack by
// a signal) leaves nothing in the memory scanned.
inline std::vector<Found> Find(std::string_view needle)
{
    if (needle.empty())
        return {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {{0, "no pipe for the scan"}};
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {{0, "no child for the scan"}};
    }
    if (child == 0) {
        ::close(fds[0]);
        std::string out;
        for (const Found& f : Scan(self, needle, reinterpret_cast<std::uintptr_t>(needle.data())))
            out += std::to_string(f.address) + ' ' + f.region + '\n';
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t put = ::write(fds[1], out.data() + at, out.size() - at);
            if (put <= 0)
                ::_exit(1);
            at += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string in;
    char part[4096];
    for (ssize_t got; (got = ::read(fds[0], part, sizeof part)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        in.append(part, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {{0, "the scan failed"}};
    std::vector<Found> found;
    std::istringstream lines(in);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        found.push_back({static_cast<std::uintptr_t>(std::stoull(line.substr(0, space))), line.substr(space + 1)});
    }
    return found;
}

// The places, one a line, for a failure message.
inline std::string Describe(const std::vector<Found>& found)
{
    std::ostringstream out;
    for (const Found& f : found)
        out << std::hex << "0x" << f.address << " in " << f.region << '\n';
    return out.str();
}

} // namespace memscan
