// Any bytes as a protected document, read with a fixed file key (no key
// derivation, so each input is quick): the reader either gives plaintext or
// throws AgeError, never anything else, and never more plaintext than bytes;
// its checking pass (tags only) refuses exactly what reading refuses.
#include "protect/Age.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

sigilo::protect::Reader Open(const std::string& file, std::size_t piece, std::size_t& taken)
{
    return sigilo::protect::Reader::WithFileKey(
        [&file, piece, &taken](char* to, std::size_t n) {
            const std::size_t k = std::min({n, piece, file.size() - taken});
            std::copy_n(file.data() + taken, k, to);
            taken += k;
            return k;
        },
        "YELLOW SUBMARINE");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 300;
    // Smaller than a chunk, or room for whole chunks.
    std::vector<char> buf(size > 1 && data[1] % 2 ? 200000 : 4096);
    bool read = false;
    try {
        std::size_t taken = 0;
        auto reader = Open(file, piece, taken);
        std::size_t total = 0;
        while (const std::size_t got = reader.Read(buf.data(), buf.size()))
            total += got;
        if (total > size)
            std::abort();
        read = true;
    } catch (const sigilo::protect::AgeError&) {
        // refused: fine
    }
    bool checked = false;
    try {
        std::size_t taken = 0;
        Open(file, piece, taken).CheckToEnd();
        checked = true;
    } catch (const sigilo::protect::AgeError&) {
    }
    if (read != checked)
        std::abort();
    return 0;
}
