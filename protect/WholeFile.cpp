#include "protect/WholeFile.h"

#include <algorithm>
#include <cstring>

namespace sigilo::protect {

Source SourceOver(std::string_view bytes)
{
    return [bytes, taken = std::size_t{0}](char* to, std::size_t n) mutable {
        const std::size_t k = std::min(n, bytes.size() - taken);
        std::memcpy(to, bytes.data() + taken, k);
        taken += k;
        return k;
    };
}

SecureBytes ReadWhole(Reader& r, std::size_t fileSize)
{
    // The plaintext is never longer than the file; one spare byte lets the
    // last Read prove the end.
    SecureBytes plain(fileSize + 1);
    std::size_t len = 0;
    while (const std::size_t got = r.Read(reinterpret_cast<char*>(plain.Data()) + len, plain.Size() - len))
        len += got;
    plain.Truncate(len);
    return plain;
}

} // namespace sigilo::protect
