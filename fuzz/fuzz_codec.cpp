// The editor text codec: any bytes come back from their characters; any
// characters are either refused or come back from their bytes, in a
// Windows-1252 document and in a UTF-8 one.
#include "document/TextCodec.h"
#include "document/Utf8.h"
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

    const auto utf8 = sigilo::codec::EncodeUtf8Line(chars);
    const std::size_t unfit = sigilo::codec::FindUnencodableUtf8(chars);
    if (utf8.has_value() != (unfit == std::u16string::npos))
        std::abort();
    if (utf8) {
        // Every character a Windows-1252 document holds, a UTF-8 one does.
        if (sigilo::utf8::FirstFault(*utf8) != std::string::npos)
            std::abort();
        std::u16string back(sigilo::codec::Utf8LineLength(*utf8), u'\0');
        sigilo::codec::DecodeUtf8Into(*utf8, back.data());
        if (back != chars)
            std::abort();
    } else if (encoded) {
        std::abort();
    }
    return 0;
}
