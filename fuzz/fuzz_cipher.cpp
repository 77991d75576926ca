// Any line, index and password (or raw parameter set with even parity
// shifts): deciphering what was enciphered gives the line back, and the
// in-place forms give what the copying ones give.
#include "cipher/LineCipher.h"
#include "document/Password.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    std::uint64_t index = 0;
    std::memcpy(&index, data, sizeof index);
    const std::size_t split = data[8];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 9, size - 9);
    const std::string_view password = rest.substr(0, std::min(split, rest.size()));
    const std::string_view line = rest.substr(password.size());

    sigilo::LineCipher cipher;
    if (!password.empty() && password[0] == '\x7f' && password.size() >= 17) {
        // Raw parameters from the password bytes, parity shifts made even.
        std::int32_t p[4];
        std::memcpy(p, password.data() + 1, sizeof p);
        cipher.SetParams({p[0] & ~1, p[1] & ~1, p[2], p[3]});
    } else {
        // Typed text, as both programs take it; text they refuse stays blank.
        sigilo::PasswordKey key;
        (void)key.SetFromUtf8(password);
        key.ApplyTo(cipher);
    }
    const std::string enc = cipher.EncryptLine(line, index);
    if (enc.size() != line.size() || cipher.DecryptLine(enc, index) != line)
        std::abort();
    std::string inPlace(line);
    cipher.EncryptInPlace(inPlace, index);
    if (inPlace != enc)
        std::abort();
    cipher.DecryptInPlace(inPlace, index);
    if (inPlace != line)
        std::abort();
    return 0;
}
