#pragma once

#include "protect/AgeStanza.h"
#include "protect/ByteReader.h"
#include "protect/SecureBytes.h"

#include <string>
#include <vector>

// The header of an age file: read and written here, with its MAC.
namespace sigilo::protect {

struct Header {
    std::vector<Stanza> stanzas;
    std::string macInput; // from the first byte up to and including "---"
    std::string mac;
};

// Reads the header up to its MAC line; throws AgeError.
[[nodiscard]] Header ReadHeader(ByteReader& in);
// The whole header, its MAC line included, for these stanzas.
[[nodiscard]] std::string WriteHeader(const std::vector<Stanza>& stanzas, const SecureBytes& fileKey);
// Throws AgeError (Damaged) when the MAC is not the file key's.
void CheckMac(const Header& header, const SecureBytes& fileKey);

} // namespace sigilo::protect
