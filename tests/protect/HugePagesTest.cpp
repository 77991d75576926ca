#include "protect/HugePages.h"
#include "protect/Scrypt.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// What the mappings of at least g_watchedSize bytes held when they were
// given back: this program's own munmap sees them (below).
std::size_t g_watchedSize = 0;
int g_givenBack = 0;
int g_givenBackDirty = 0;

bool AllZero(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

// Watches the mappings given back while it lives.
class GivenBack {
public:
    explicit GivenBack(std::size_t leastSize)
    {
        g_watchedSize = leastSize;
        g_givenBack = 0;
        g_givenBackDirty = 0;
    }
    GivenBack(const GivenBack&) = delete;
    GivenBack& operator=(const GivenBack&) = delete;
    ~GivenBack() { g_watchedSize = 0; }
    [[nodiscard]] int Count() const { return g_givenBack; }
    [[nodiscard]] int Dirty() const { return g_givenBackDirty; }
};

} // namespace

// Every munmap of this program (libsodium's too) comes here, and goes on to
// the system's.
extern "C" int munmap(void* address, std::size_t length) noexcept
{
    if (g_watchedSize > 0 && length >= g_watchedSize) {
        ++g_givenBack;
        if (!AllZero(address, length))
            ++g_givenBackDirty;
    }
    return static_cast<int>(syscall(SYS_munmap, address, length));
}

namespace {

// The VmFlags line of /proc/self/smaps for the mapping that holds address.
std::string FlagsOf(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2)
            inside = start <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

TEST(HugePageRegion, IsAlignedZeroedAndAskedInHugePagesOutOfCoreDumps)
{
    const std::size_t size = (std::size_t{5} << 20) + 123;
    const sigilo::protect::HugePageRegion region(size);
    auto* bytes = static_cast<unsigned char*>(region.Data());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % (std::size_t{2} << 20), 0u);
    for (std::size_t i = 0; i < size; i += 4096)
        ASSERT_EQ(bytes[i], 0) << i;
    bytes[0] = 1;
    bytes[size - 1] = 2;
    EXPECT_EQ(bytes[0] + bytes[size - 1], 3);
    const std::string flags = FlagsOf(bytes) + " ";
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags; // MADV_HUGEPAGE
    EXPECT_NE(flags.find(" dd "), std::string::npos) << flags; // MADV_DONTDUMP
    EXPECT_EQ(flags, FlagsOf(bytes + size - 1) + " ");         // one mapping throughout
}

TEST(HugePageRegion, GivesItsMemoryBackWiped)
{
    const std::size_t size = (std::size_t{5} << 20) + 123;
    const GivenBack watched(size);
    {
        const sigilo::protect::HugePageRegion region(size);
        std::memset(region.Data(), 0xa5, size);
    }
    EXPECT_EQ(watched.Count(), 1);
    EXPECT_EQ(watched.Dirty(), 0);
}

TEST(HugePageRegion, HoldsTheKeyDerivationsTableAndGivesItBackWiped)
{
    // N = 2^14, r = 8: a table of 16 MiB, its every block written.
    const std::size_t table = std::size_t{128} * 8 << 14;
    const GivenBack watched(table);
    EXPECT_EQ(sigilo::protect::DeriveScrypt("p", "s", {14, 8, 1}, 32).Size(), 32u);
    EXPECT_EQ(watched.Count(), 1);
    EXPECT_EQ(watched.Dirty(), 0);
}

TEST(HugePageRegion, RefusesWhatCannotBeMapped)
{
    EXPECT_THROW(sigilo::protect::HugePageRegion(0), std::bad_alloc);
    EXPECT_THROW(sigilo::protect::HugePageRegion(std::size_t{1} << 62), std::bad_alloc);
}

} // namespace
