#pragma once

#include <cstddef>

namespace sigilo::protect {

// A large, zeroed, private mapping for scrypt's table, in huge pages where
// the system gives them (a quarter GiB in 4 KiB pages costs 65536 page faults
// and a TLB miss on most of the table's random reads), kept out of core
// dumps, wiped and unmapped when destroyed (the system would clear it only
// before its next use). Throws std::bad_alloc.
class HugePageRegion {
public:
    explicit HugePageRegion(std::size_t size);
    HugePageRegion(const HugePageRegion&) = delete;
    HugePageRegion& operator=(const HugePageRegion&) = delete;
    ~HugePageRegion();

    // Aligned to a huge page.
    [[nodiscard]] void* Data() const { return data_; }

private:
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace sigilo::protect
