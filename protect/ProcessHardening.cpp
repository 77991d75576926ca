/*
 * Sets both core-dump limits to zero and clears the dumpable flag; a failure of either call is
 * ignored.
 */
#include "protect/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace sigilo::protect {

void HardenProcess() noexcept
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace sigilo::protect
