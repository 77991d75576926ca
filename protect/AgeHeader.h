#pragma once

#include "protect/AgeStanza.h"
#include "protect/ByteReader.h"
#include "protect/SecureBytes.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The header of an age file: read and written here, with its MAC.
namespace sigilo::protect {

class Header {
public:
    // Reads the header up to its MAC line, no more than kMaxHeaderBytes;
    // throws AgeError. Its stanzas take little more room than its text.
    [[nodiscard]] static Header Read(ByteReader& in);
    // The whole header, its MAC line included, for these stanzas.
    [[nodiscard]] static std::string Write(const std::vector<Stanza>& stanzas, const SecureBytes& fileKey);

    [[nodiscard]] std::size_t StanzaCount() const { return stanzas_.size(); }
    // Valid while the header is.
    [[nodiscard]] StanzaView StanzaAt(std::size_t i) const;
    // From the first byte up to and including "---".
    [[nodiscard]] std::string_view MacInput() const { return text_; }
    // Throws AgeError (Damaged) when the MAC is not the file key's.
    void CheckMac(const SecureBytes& fileKey) const;

private:
    struct Span {
        std::uint32_t lineAt, lineSize, bodyAt, bodySize;
    };
    void ReadStanza(ByteReader& in, std::size_t lineAt);
    void Append(std::string_view line);

    std::string text_;
    std::string bodies_;       // the stanzas' bodies, decoded, one after the other
    std::deque<Span> stanzas_; // no copy as it grows
    std::string mac_;
};

} // namespace sigilo::protect
