#include "protect/HugePages.h"

#include "protect/SecureBytes.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace sigilo::protect {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20; // x86-64's, and a multiple of the others'

} // namespace

HugePageRegion::HugePageRegion(std::size_t size)
{
    if (size == 0 || size > SIZE_MAX - kHugePage)
        throw std::bad_alloc();
    // One huge page more than asked, so that an aligned start fits.
    mapped_ = size + kHugePage;
    mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
    data_ = static_cast<char*>(mapping_) + ((kHugePage - start % kHugePage) % kHugePage);
    size_ = size;
    // Both are hints: without them the region is still whole, only slower.
#ifdef MADV_HUGEPAGE
    madvise(data_, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_DONTDUMP
    madvise(mapping_, mapped_, MADV_DONTDUMP);
#endif
}

HugePageRegion::~HugePageRegion()
{
    SecureErase(data_, size_);
    munmap(mapping_, mapped_);
}

} // namespace sigilo::protect
