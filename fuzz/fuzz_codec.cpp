// The editor text codec: any bytes come back from their characters; any
// characters are either refused or come back from their bytes.
#include "document/TextCodec.h"
#include "tests/support/DocumentSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string shown = sigilo::support::DecodeLine(bytes);
    if (shown.size() != bytes.size() || sigilo::codec::EncodeLine(shown) != bytes)
        std::abort();

    std::u16string chars(size / 2, u'\0');
    if (!chars.empty())
        std::memcpy(chars.data(), data, chars.size() * sizeof(char16_t));
    const auto encoded = sigilo::codec::EncodeLine(chars);
    const std::size_t bad = sigilo::codec::FindUnencodable(chars);
    if (encoded.has_value() != (bad == std::u16string::npos))
        std::abort();
    if (encoded && sigilo::support::DecodeLine(*encoded) != chars)
        std::abort();
    if (!encoded && sigilo::codec::CharToByte(chars[bad]).has_value())
        std::abort();
    return 0;
}
