#include "ui/FreedMemory.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sigilo::ui {
namespace {

constexpr const char* kVariable = "GLIBC_TUNABLES";
// Freed blocks are filled with this byte, new ones with its complement.
constexpr const char* kTunables = "glibc.malloc.perturb=165:glibc.malloc.tcache_count=0";
// Set for the new start only, so that it runs on and a loop is impossible.
constexpr const char* kStarted = "SIGILO_FREED_MEMORY";

bool g_overwritten = false;

} // namespace

void OverwriteFreedMemory()
{
    if (std::getenv(kStarted) != nullptr) {
        ::unsetenv(kStarted);
        // The programs Sigilo may start do not inherit the cost.
        const char* tunables = std::getenv(kVariable);
        g_overwritten = tunables != nullptr && std::string(tunables).find(kTunables) != std::string::npos;
        if (g_overwritten && std::string(tunables) == kTunables)
            ::unsetenv(kVariable);
        return;
    }
    // glibc ignores tunables in a set-user-ID start.
    if (::getauxval(AT_SECURE) != 0)
        return;
    // The same arguments, NUL-separated as the kernel keeps them.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (all.empty())
        return;
    if (all.back() != '\0')
        all.push_back('\0');
    std::vector<char*> argv;
    for (std::size_t at = 0; at < all.size(); at = all.find('\0', at) + 1)
        argv.push_back(all.data() + at);
    argv.push_back(nullptr);
    const char* old = std::getenv(kVariable);
    const std::string before = old != nullptr ? old : "";
    const std::string tunables = before.empty() ? std::string(kTunables) : before + ':' + kTunables;
    if (::setenv(kVariable, tunables.c_str(), 1) == 0 && ::setenv(kStarted, "1", 1) == 0)
        ::execv("/proc/self/exe", argv.data());
    // Not started again: carry on as it is.
    ::unsetenv(kStarted);
    if (old != nullptr)
        ::setenv(kVariable, before.c_str(), 1);
    else
        ::unsetenv(kVariable);
}

bool FreedMemoryIsOverwritten() { return g_overwritten; }

} // namespace sigilo::ui
