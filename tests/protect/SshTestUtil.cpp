/*
 * Builds and opens whole age files for the SSH tests, and reads their fixture files from the
 * directory that SIGILO_SSH_DATA names. AgeFileFor draws a random file key and wraps it once per
 * recipient. It then writes the header and the sealed payload, passing both through an armor
 * writer when asked. OpenAgeFile reads the header and asks the identity only about stanzas of its
 * own type. With the first file key it gets, it reads the file again from the start to decrypt the
 * payload.
 */
#include "tests/protect/SshTestUtil.h"

#include "protect/Age.h"
#include "protect/AgeArmor.h"
#include "protect/AgeCrypto.h"
#include "protect/AgeHeader.h"
#include "protect/AgeStream.h"
#include "protect/ByteReader.h"
#include "protect/WholeFile.h"

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace sigilo::protect::test {

std::string SshData(const std::string& name)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(std::string(SIGILO_SSH_DATA) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string AgeFileFor(const std::vector<const Recipient*>& recipients, std::string_view plaintext, bool armor)
{
    SecureBytes fileKey(kFileKeySize);
    RandomBytes(fileKey.Data(), fileKey.Size());
    std::vector<Stanza> stanzas;
    stanzas.reserve(recipients.size());
    for (const Recipient* r : recipients)
        stanzas.push_back(r->Wrap(fileKey));
    std::string file;
    std::optional<ArmorWriter> armored;
    Sink out = [&file](std::string_view b) { file += b; };
    if (armor) {
        // The armor writer is built from out while out still appends to file. Only after that is
        // out redirected through the armor, so the armored text lands in file and not back in the
        // writer.
        armored.emplace(out);
        out = [&armored](std::string_view b) { armored->Write(b); };
    }
    out(Header::Write(stanzas, fileKey));
    StreamSealer payload(fileKey, out);
    payload.Write(plaintext);
    payload.Finish();
    // The armor is finished after the payload, so whatever output it still holds follows the last
    // chunk.
    if (armored)
        armored->Finish();
    return file;
}

std::optional<std::string> OpenAgeFile(const std::string& file, const Identity& identity)
{
    const auto in = Unarmored(std::make_shared<ByteReader>(SourceOver(file)));
    const Header h = Header::Read(*in);
    for (std::size_t i = 0; i < h.StanzaCount(); ++i) {
        const StanzaView s = h.StanzaAt(i);
        // Stanzas of other kinds are never shown to the identity. The first stanza that unwraps
        // wins.
        if (s.Type() != identity.Type())
            continue;
        if (const auto fileKey = identity.Unwrap(s)) {
            Reader r = Reader::WithFileKey(SourceOver(file), fileKey->View());
            // The plaintext cannot be longer than the file, so the file's size bounds ReadWhole.
            return std::string(ReadWhole(r, file.size()).View());
        }
    }
    return std::nullopt;
}

} // namespace sigilo::protect::test
