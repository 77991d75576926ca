#pragma once

#include <sys/mman.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
// read through /proc/self/mem, whether the program still uses it or freed it.
namespace memscan {

struct Found {
    std::uintptr_t address;
    std::string region; // the line of /proc/self/maps
};

// Every place where needle stands, except in the needle itself.
inline std::vector<Found> Find(std::string_view needle)
{
    std::vector<Found> found;
    if (needle.empty())
        return found;
    const auto own = reinterpret_cast<std::uintptr_t>(needle.data());
    // The buffer is a map of its own, left out of the scan.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    void* map = ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return {{0, "no memory for the scan"}};
    auto* buffer = static_cast<char*>(map);
    const auto bufferAt = reinterpret_cast<std::uintptr_t>(map);
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> regions;
    std::vector<std::string> lines;
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            std::uintptr_t start = 0;
            std::uintptr_t end = 0;
            char perms[5] = {};
            if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, perms) != 3)
                continue;
            if (perms[0] != 'r' || perms[1] != 'w' || start == bufferAt || line.find("[vvar]") != std::string::npos)
                continue;
            regions.emplace_back(start, end);
            lines.push_back(line);
        }
    }
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        ::munmap(map, kChunk);
        return {{0, "/proc/self/mem cannot be read"}};
    }
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const auto [start, end] = regions[r];
        for (std::uintptr_t at = start; at < end;) {
            const std::size_t want = std::min<std::uintptr_t>(kChunk, end - at);
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const std::string_view chunk(buffer, static_cast<std::size_t>(got));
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
    ::munmap(map, kChunk);
    // Seen twice through the overlap: once is enough.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.address < b.address; });
    found.erase(
        std::unique(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.address == b.address; }),
        found.end());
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
