// Any bytes as a protected document, read with a fixed file key (no key
// derivation, so each input is quick): the reader either gives plaintext or
// throws AgeError, never anything else, and never more plaintext than bytes.
#include "protect/Age.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::size_t taken = 0;
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 300;
    try {
        auto reader = sigilo::protect::Reader::WithFileKey(
            [&](char* to, std::size_t n) {
                const std::size_t k = std::min({n, piece, file.size() - taken});
                std::copy_n(file.data() + taken, k, to);
                taken += k;
                return k;
            },
            "YELLOW SUBMARINE");
        char buf[4096];
        std::size_t total = 0;
        while (const std::size_t got = reader.Read(buf, sizeof buf))
            total += got;
        if (total > size)
            std::abort();
    } catch (const sigilo::protect::AgeError&) {
        // refused: fine
    }
    return 0;
}
