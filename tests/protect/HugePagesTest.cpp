#include "protect/HugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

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

TEST(HugePageRegion, RefusesWhatCannotBeMapped)
{
    EXPECT_THROW(sigilo::protect::HugePageRegion(0), std::bad_alloc);
    EXPECT_THROW(sigilo::protect::HugePageRegion(std::size_t{1} << 62), std::bad_alloc);
}

} // namespace
