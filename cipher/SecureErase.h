#pragma once

#include <cstddef>
#include <string>

namespace sigilo {

// Overwrites memory with zeros in a way the optimiser may not drop.
void SecureErase(void* data, std::size_t size) noexcept;

// Zeros the whole buffer of s (its capacity, not only its size), then empties it.
void SecureErase(std::string& s) noexcept;

} // namespace sigilo
