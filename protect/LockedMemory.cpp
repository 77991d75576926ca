#include "protect/LockedMemory.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <atomic>
#include <utility>

namespace sigilo::protect {
namespace {

std::atomic<bool> g_unlocked{false};

std::function<void()>& Report()
{
    static std::function<void()> report;
    return report;
}

// Raises the soft limit on locked memory to the hard one; whether it rose.
bool RaiseLimit() noexcept
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_MEMLOCK, &limit) == 0;
}

} // namespace

bool LockPages(const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return true;
    if (::mlock(data, size) == 0)
        return true;
    return RaiseLimit() && ::mlock(data, size) == 0;
}

void LockSecret(const void* data, std::size_t size) noexcept
{
    if (LockPages(data, size) || g_unlocked.exchange(true))
        return;
    try {
        if (Report())
            Report()();
    } catch (...) {
        // A warning that cannot be given stops nothing.
    }
}

bool SecretsUnlocked() noexcept { return g_unlocked.load(); }

void SetUnlockedReport(std::function<void()> report) { Report() = std::move(report); }

} // namespace sigilo::protect
