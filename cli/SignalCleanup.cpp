#include "cli/SignalCleanup.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <csignal>
#include <cstring>

namespace sigilo::cli {
namespace {

// The flag is set after the name is complete and cleared before it changes.
std::array<char, PATH_MAX + 1> g_pendingPath{};
volatile std::sig_atomic_t g_pending = 0;

volatile std::sig_atomic_t g_cutBackFd = -1;
off_t g_cutBackTo = 0;

extern "C" void UndoAndDie(int sig)
{
    if (g_pending)
        ::unlink(g_pendingPath.data());
    if (g_cutBackFd >= 0)
        (void)::ftruncate(g_cutBackFd, g_cutBackTo);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void SetPendingRemoval(const std::string& path)
{
    g_pending = 0;
    if (path.size() >= g_pendingPath.size())
        return;
    std::memcpy(g_pendingPath.data(), path.c_str(), path.size() + 1);
    g_pending = 1;
}

void ClearPendingRemoval() { g_pending = 0; }

void SetPendingCutBack(int fd, off_t length)
{
    g_cutBackFd = -1;
    g_cutBackTo = length;
    g_cutBackFd = fd;
}

void ClearPendingCutBack() { g_cutBackFd = -1; }

void InstallSignalHandling()
{
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = UndoAndDie;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace sigilo::cli
