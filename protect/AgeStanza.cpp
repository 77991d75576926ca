/*
 * Reads a stanza's space-separated arguments by position, and seals or opens a 16-byte file key
 * under a stanza kind's wrap key with an all-zero nonce.
 */
#include "protect/AgeStanza.h"

#include "protect/AgeCrypto.h"

#include <algorithm>

namespace sigilo::protect {

std::size_t StanzaView::ArgCount() const
{
    // Counting spaces leaves the type out: "X25519 abc" gives 1.
    return line.empty() ? 0 : static_cast<std::size_t>(std::count(line.begin(), line.end(), ' '));
}

std::string_view StanzaView::Arg(std::size_t i) const
{
    std::string_view rest = line;
    for (; i > 0; --i) {
        const auto space = rest.find(' ');
        if (space == std::string_view::npos)
            return {};
        rest.remove_prefix(space + 1);
    }
    return rest.substr(0, rest.find(' '));
}

static_assert(kWrappedKeySize == kFileKeySize + kTagSize);

std::string SealFileKey(const SecureBytes& wrapKey, const SecureBytes& fileKey)
{
    std::string body(kWrappedKeySize, '\0');
    const unsigned char zero[kAeadNonceSize] = {};
    Seal(wrapKey, zero, fileKey.View(), reinterpret_cast<unsigned char*>(body.data()));
    return body;
}

std::optional<SecureBytes> OpenFileKey(const SecureBytes& wrapKey, std::string_view body)
{
    SecureBytes fileKey(kFileKeySize);
    const unsigned char zero[kAeadNonceSize] = {};
    // A body of any size other than kWrappedKeySize is refused before Open runs.
    if (body.size() != kWrappedKeySize || !Open(wrapKey, zero, body, fileKey.Data()))
        return std::nullopt;
    return fileKey;
}

} // namespace sigilo::protect
