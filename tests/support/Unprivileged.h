#pragma once

#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// In a child process: these limits on locked memory, then, when run as
// root, an ordinary user (nobody) with no capabilities, as `prlimit` and
// `setpriv` would run it. False when it cannot.
inline bool Unprivileged(rlim_t softLock, rlim_t hardLock)
{
    constexpr uid_t kNobody = 65534;
    const rlimit limit{softLock, hardLock};
    if (::setrlimit(RLIMIT_MEMLOCK, &limit) != 0)
        return false;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0))
        return false;
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); // its own /proc files readable again
    return true;
}
