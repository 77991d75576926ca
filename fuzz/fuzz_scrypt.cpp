// Our scrypt against libsodium's, every kernel, at small costs: the first
// bytes choose the cost and the output size, the rest splits into the
// passphrase and the salt.
#include "protect/Scrypt.h"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5 || sodium_init() < 0)
        return 0;
    const sigilo::protect::ScryptCost cost{1 + data[0] % 10, std::size_t{1} + data[1] % 4,
                                           std::size_t{1} + data[2] % 3};
    const std::size_t length = std::size_t{1} + data[3] % 96;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
    const std::size_t cut = rest.empty() ? 0 : data[4] % (rest.size() + 1);
    const std::string_view passphrase = rest.substr(0, cut);
    const std::string_view salt = rest.substr(cut);

    std::string expected(length, '\0');
    if (crypto_pwhash_scryptsalsa208sha256_ll(reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                              passphrase.size(), reinterpret_cast<const std::uint8_t*>(salt.data()),
                                              salt.size(), std::uint64_t{1} << cost.logN,
                                              static_cast<std::uint32_t>(cost.r), static_cast<std::uint32_t>(cost.p),
                                              reinterpret_cast<std::uint8_t*>(expected.data()), length) != 0)
        std::abort();
    for (const auto kernel : sigilo::protect::SalsaKernels())
        if (sigilo::protect::DeriveScrypt(passphrase, salt, cost, length, kernel).View() != expected)
            std::abort();
    return 0;
}
