// Any bytes as a document for recipients, read with a fixed identity (the
// test vectors', so that their files open all the way): the reader either
// gives plaintext or throws AgeError, never anything else, and never more
// plaintext than bytes.
#include "protect/Age.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<sigilo::protect::X25519Identity> identities{sigilo::protect::X25519Identity::FromText(
        "AGE-SECRET-KEY-1EGTZVFFV20835NWYV6270LXYVK2VKNX2MMDKWYKLMGR48UAWX40Q2P2LM0")};
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::size_t taken = 0;
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 300;
    bool opened = false;
    try {
        sigilo::protect::Reader reader(
            [&](char* to, std::size_t n) {
                const std::size_t k = std::min({n, piece, file.size() - taken});
                std::copy_n(file.data() + taken, k, to);
                taken += k;
                return k;
            },
            identities);
        opened = true;
        char buf[4096];
        std::size_t total = 0;
        while (const std::size_t got = reader.Read(buf, sizeof buf))
            total += got;
        if (total > size)
            std::abort();
    } catch (const sigilo::protect::AgeError&) {
        // refused: fine
    }
    // A document whose header opened is one for recipients to ProtectionOf too.
    if (opened && sigilo::protect::ProtectionOf(file) != sigilo::protect::Protection::Recipients)
        std::abort();
    return 0;
}
