#include "ui/FreedMemory.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace sigilo::ui {
namespace {

bool g_overwritten = false;

// Whether ours are the last tunables set, so that none after them undoes them.
bool EndsWithOurs(std::string_view tunables)
{
    const std::string_view ours = kFreedMemoryTunables;
    return tunables == ours || (tunables.size() > ours.size() && tunables.ends_with(ours) &&
                                tunables[tunables.size() - ours.size() - 1] == ':');
}

// This program's file, by its name, so that the new start keeps the process's
// name (an exec of /proc/self/exe would name it "exe").
std::string ProgramFile()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    std::string file = n > 0 && static_cast<std::size_t>(n) < sizeof path
                           ? std::string(path, static_cast<std::size_t>(n))
                           : std::string();
    // Replaced since it started (an upgrade): the name now is another program.
    if (file.empty() || file.ends_with(" (deleted)"))
        return "/proc/self/exe";
    return file;
}

// Starts the program again with the tunables; returns only if it could not.
void StartAgain()
{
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
    const char* old = std::getenv(kTunablesVariable);
    const std::string before = old != nullptr ? old : "";
    const std::string tunables =
        before.empty() ? std::string(kFreedMemoryTunables) : before + ':' + kFreedMemoryTunables;
    const std::string file = ProgramFile();
    if (::setenv(kTunablesVariable, tunables.c_str(), 1) == 0 && ::setenv(kFreedMemoryMark, "1", 1) == 0)
        ::execv(file.c_str(), argv.data());
    // Not started again: carry on as it is.
    ::unsetenv(kFreedMemoryMark);
    if (old != nullptr)
        ::setenv(kTunablesVariable, before.c_str(), 1);
    else
        ::unsetenv(kTunablesVariable);
}

} // namespace

void OverwriteFreedMemory()
{
    const bool marked = std::getenv(kFreedMemoryMark) != nullptr;
    ::unsetenv(kFreedMemoryMark);
    // glibc ignores tunables in a set-user-ID start.
    if (::getauxval(AT_SECURE) != 0)
        return;
    const char* tunables = std::getenv(kTunablesVariable);
    if (tunables != nullptr && EndsWithOurs(tunables)) {
        g_overwritten = true;
        // The programs Sigilo may start do not inherit the cost of what was set for it alone.
        if (marked && std::string_view(tunables) == kFreedMemoryTunables)
            ::unsetenv(kTunablesVariable);
        return;
    }
    // Set for this start and still not in force: no second try.
    if (!marked)
        StartAgain();
}

bool FreedMemoryIsOverwritten() { return g_overwritten; }

} // namespace sigilo::ui
