// Secrets in memory that is really locked, as an ordinary user under small
// limits on locked memory (each case in a child of its own, as setpriv and
// prlimit would run it).
#include "protect/LockedMemory.h"
#include "protect/SecureBytes.h"
#include "tests/support/Unprivileged.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

using namespace sigilo::protect;

namespace {

// The kB of the mapping holding p that are locked, from /proc/self/smaps;
// -1 when no mapping holds it.
long LockedKiB(const void* p)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (line.find(':') > line.find(' ') && fields >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("Locked:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

// What a child under these limits sees: whether two secrets and a large
// plaintext buffer are locked, whether the failure is known and how often
// it was reported, and the soft limit afterwards.
std::string Seen(rlim_t soft, rlim_t hard)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string seen = "could not become an ordinary user";
        if (Unprivileged(soft, hard)) {
            int reports = 0;
            SetUnlockedReport([&reports] { ++reports; });
            const SecureBytes key(32);
            const SecureBytes passphrase(4096);
            const SecureBytes plaintext(std::size_t{4} << 20);
            rlimit now{};
            ::getrlimit(RLIMIT_MEMLOCK, &now);
            seen = "key " + std::string(LockedKiB(key.Data()) > 0 ? "locked" : "not locked") + ", passphrase " +
                   (LockedKiB(passphrase.Data()) > 0 ? "locked" : "not locked") + ", plaintext " +
                   (LockedKiB(plaintext.Data()) > 0 ? "locked" : "not locked") + ", unlocked " +
                   (SecretsUnlocked() ? "yes" : "no") + ", reports " + std::to_string(reports) + ", soft " +
                   std::to_string(now.rlim_cur >> 10) + " KiB";
        }
        (void)!::write(fds[1], seen.data(), seen.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string seen;
    char buf[256];
    for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;)
        seen.append(buf, static_cast<std::size_t>(got));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return seen;
}

} // namespace

TEST(LockedMemory, SecretsAreLockedOrTheFailureIsSaidOnce)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's mlock locks nothing and always succeeds";
#endif
    struct Case {
        rlim_t soft, hard;
        const char* seen;
    };
    const Case cases[] = {
        // The secrets fit; 4 MiB of plaintext cannot, and is not a secret.
        {64 << 10, 64 << 10,
         "key locked, passphrase locked, plaintext not locked, unlocked no, reports 0, soft 64 KiB"},
        // Nothing may be locked: said once, for two secrets.
        {0, 0, "key not locked, passphrase not locked, plaintext not locked, unlocked yes, reports 1, soft 0 KiB"},
        // The soft limit stood in the way and is raised to the hard one.
        {0, 64 << 10, "key locked, passphrase locked, plaintext not locked, unlocked no, reports 0, soft 64 KiB"},
        // Room for everything.
        {8 << 20, 8 << 20, "key locked, passphrase locked, plaintext locked, unlocked no, reports 0, soft 8192 KiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Seen(c.soft, c.hard), c.seen) << "limits " << c.soft << " and " << c.hard;
}

TEST(LockedMemory, LockPagesReachesEveryPageAsked)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's mlock locks nothing and always succeeds";
#endif
    const SecureBytes big(std::size_t{1} << 20);
    ASSERT_TRUE(LockPages(big.Data(), big.Size())); // as root, or under a limit that leaves room
    EXPECT_GE(LockedKiB(big.Data()), 1024);
    EXPECT_TRUE(LockPages(nullptr, 0));
}
