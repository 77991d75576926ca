/*
 * Overwrites memory with zeros through explicit_bzero; a string is wiped to its full capacity,
 * then emptied.
 */
#include "cipher/SecureErase.h"

#include <string.h>

namespace sigilo {

void SecureErase(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0)
        explicit_bzero(data, size);
}

void SecureErase(std::string& s) noexcept
{
    s.resize(s.capacity());
    SecureErase(s.data(), s.size());
    s.clear();
}

} // namespace sigilo
