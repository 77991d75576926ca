/*
 * Keeps an age file key together with the scrypt stanza that wraps it, so a passphrase-protected
 * document can be sealed again without another key derivation. Derive makes a fresh key and
 * stanza; Open takes both from an existing file while decrypting it. Seal writes a header from the
 * kept stanza and a payload under the kept key. Clear empties both.
 */
#include "protect/KeptKey.h"

#include "protect/Age.h"
#include "protect/AgeArmor.h"
#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"
#include "protect/AgeHeader.h"
#include "protect/AgeStream.h"
#include "protect/ByteReader.h"
#include "protect/ScryptStanza.h"
#include "protect/WholeFile.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace sigilo::protect {

KeptKey KeptKey::Derive(std::string_view passphrase, int workFactor)
{
    SecureBytes fileKey(kFileKeySize);
    RandomBytes(fileKey.Data(), fileKey.Size());
    Stanza stanza = ScryptRecipient(passphrase, workFactor).Wrap(fileKey);
    return {std::move(fileKey), std::move(stanza)};
}

KeptKey::Opened KeptKey::Open(std::string_view file, std::string_view passphrase, int maxWorkFactor)
{
    std::optional<SecureBytes> fileKey;
    Stanza stanza;
    {
        const auto in = Unarmored(std::make_shared<ByteReader>(SourceOver(file)));
        const Header h = Header::Read(*in);
        // A passphrase's stanza stands alone.
        const StanzaView s = h.StanzaAt(0);
        // Any other stanza type, or a second stanza beside it, is reported as a missing
        // passphrase.
        if (s.Type() != kScryptType || h.StanzaCount() != 1)
            Fail(Problem::PassphraseMissing);
        fileKey = ScryptIdentity(passphrase, maxWorkFactor).Unwrap(s);
        if (!fileKey)
            Fail(Problem::WrongPassphrase);
        // Copied into owned strings, because s is a view and h ends with this block.
        stanza = {std::string(s.line), std::string(s.body)};
    }
    // A second pass over the same bytes, now with the known file key, so scrypt does not run
    // again.
    Reader r = Reader::WithFileKey(SourceOver(file), fileKey->View());
    SecureBytes plain = ReadWhole(r, file.size());
    return {std::move(plain), KeptKey(std::move(*fileKey), std::move(stanza))};
}

std::string KeptKey::Seal(std::string_view plaintext, bool armor) const
{
    if (Empty())
        throw std::logic_error("no key kept");
    std::string file;
    std::optional<ArmorWriter> armored;
    Sink out = [&file](std::string_view b) { file += b; };
    if (armor) {
        // The plain sink moves into the armor writer and out is rebound to feed it, so every later
        // write is armored.
        armored.emplace(std::move(out));
        out = [&armored](std::string_view b) { armored->Write(b); };
    }
    out(Header::Write({stanza_}, fileKey_));
    StreamSealer stream(fileKey_, out);
    stream.Write(plaintext);
    // The stream finishes before the armor, so its last chunk falls inside the armored text.
    stream.Finish();
    if (armored)
        armored->Finish();
    return file;
}

void KeptKey::Clear() noexcept
{
    fileKey_.Clear();
    stanza_ = {};
}

} // namespace sigilo::protect
