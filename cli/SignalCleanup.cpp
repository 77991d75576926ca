#include "cli/SignalCleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace sigilo::cli {
namespace {

// The flag is set after the name is complete and cleared before it changes.
std::array<char, PATH_MAX + 1> g_pendingPath{};
volatile std::sig_atomic_t g_pending = 0;

// The same for the stream to cut back: the fd is set last and cleared first.
static_assert(std::atomic<off_t>::is_always_lock_free);
volatile std::sig_atomic_t g_cutBackFd = -1;
off_t g_cutBackTo = 0;
std::atomic<off_t> g_cutBackEnd{0};
std::atomic<off_t> g_cutBackMost{0};
std::array<char, 512> g_note{};
std::size_t g_noteSize = 0;

extern "C" void UndoAndDie(int sig)
{
    if (g_pending)
        ::unlink(g_pendingPath.data());
    const int fd = g_cutBackFd;
    if (fd >= 0 && !CutBackIfOnlyOurs(fd, g_cutBackTo, g_cutBackEnd.load(), g_cutBackMost.load()))
        (void)!::write(STDERR_FILENO, g_note.data(), g_noteSize);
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

void SetPendingCutBack(int fd, off_t length, const std::string& note)
{
    g_cutBackFd = -1;
    g_cutBackTo = length;
    g_cutBackEnd = length;
    g_cutBackMost = length;
    g_noteSize = std::min(note.size(), g_note.size());
    std::memcpy(g_note.data(), note.data(), g_noteSize);
    g_cutBackFd = fd;
}

void SetPendingCutBackEnd(off_t end, off_t most)
{
    // Raised first, lowered last: the file's length is within both at
    // every moment.
    if (most > g_cutBackMost) {
        g_cutBackMost = most;
        g_cutBackEnd = end;
    } else {
        g_cutBackEnd = end;
        g_cutBackMost = most;
    }
}

void ClearPendingCutBack() { g_cutBackFd = -1; }

bool CutBackIfOnlyOurs(int fd, off_t length, off_t end, off_t most) noexcept
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < end || st.st_size > most)
        return false;
    (void)::ftruncate(fd, length);
    return true;
}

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
