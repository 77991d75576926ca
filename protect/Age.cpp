#include "protect/Age.h"

#include "protect/AgeArmor.h"
#include "protect/AgeCrypto.h"
#include "protect/AgeHeader.h"
#include "protect/AgeStream.h"
#include "protect/ByteReader.h"
#include "protect/ScryptStanza.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace sigilo::protect {
namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1\n";

// The file key from the first stanza that opens for one of the identities.
SecureBytes UnwrapFileKey(const Header& h, const std::vector<const Identity*>& identities)
{
    bool tried = false;
    for (const Identity* id : identities)
        for (std::size_t i = 0; i < h.StanzaCount(); ++i) {
            const StanzaView s = h.StanzaAt(i);
            if (s.Type() != id->Type())
                continue;
            tried = true;
            if (auto fileKey = id->Unwrap(s))
                return std::move(*fileKey);
        }
    Fail(tried ? Problem::WrongPassphrase : Problem::PassphraseMissing);
}

// The bytes must outlive the source.
Source SourceOver(std::string_view bytes)
{
    return [bytes, taken = std::size_t{0}](char* to, std::size_t n) mutable {
        const std::size_t k = std::min(n, bytes.size() - taken);
        std::memcpy(to, bytes.data() + taken, k);
        taken += k;
        return k;
    };
}

SecureBytes NewFileKey()
{
    SecureBytes fileKey(kFileKeySize);
    RandomBytes(fileKey.Data(), fileKey.Size());
    return fileKey;
}

} // namespace

Protection ProtectionOf(Source source)
{
    try {
        const auto in = Unarmored(std::make_shared<ByteReader>(std::move(source)));
        const Header h = Header::Read(*in);
        // An scrypt stanza stands alone, so the first one tells.
        return h.StanzaAt(0).Type() == kScryptType ? Protection::Passphrase : Protection::Recipients;
    } catch (const AgeError&) {
        return Protection::None;
    }
}

Protection ProtectionOf(std::string_view file) { return ProtectionOf(SourceOver(file)); }

int WorkFactorOf(std::string_view file)
{
    try {
        const auto in = Unarmored(std::make_shared<ByteReader>(SourceOver(file)));
        const Header h = Header::Read(*in);
        return ScryptWorkFactor(h.StanzaAt(0)).value_or(0);
    } catch (const AgeError&) {
        return 0;
    }
}

bool IsArmored(std::string_view file) { return StartsArmored(file); }

bool LooksProtected(std::string_view head)
{
    return head.substr(0, kVersionLine.size()) == kVersionLine || StartsArmored(head);
}

// --- reading

struct Reader::State {
    std::shared_ptr<ByteReader> in; // the binary file (through the armor, if any)
    std::optional<StreamOpener> stream;

    explicit State(Source source) : in(Unarmored(std::make_shared<ByteReader>(std::move(source)))) {}

    void Start(const Header& h, const SecureBytes& fileKey)
    {
        h.CheckMac(fileKey);
        stream.emplace(fileKey, *in);
    }
};

Reader::Reader() = default;
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

Reader::Reader(Source source, std::string_view passphrase, int maxWorkFactor)
    : state_(std::make_unique<State>(std::move(source)))
{
    const Header h = Header::Read(*state_->in);
    const ScryptIdentity identity(passphrase, maxWorkFactor);
    state_->Start(h, UnwrapFileKey(h, {&identity}));
}

Reader Reader::WithFileKey(Source source, std::string_view fileKey)
{
    Reader r;
    r.state_ = std::make_unique<State>(std::move(source));
    const Header h = Header::Read(*r.state_->in);
    r.state_->Start(h, SecureBytes::Copy(fileKey));
    return r;
}

std::size_t Reader::Read(char* to, std::size_t size) { return state_->stream->Read(to, size); }

// --- writing

struct Writer::State {
    std::optional<ArmorWriter> armor;
    std::optional<StreamSealer> stream;
};

Writer::Writer(std::string_view passphrase, Sink sink, bool armor, int workFactor) : state_(std::make_unique<State>())
{
    const ScryptRecipient recipient(passphrase, workFactor);
    const SecureBytes fileKey = NewFileKey();
    const std::vector<Stanza> stanzas{recipient.Wrap(fileKey)};
    Sink out = std::move(sink);
    if (armor) {
        state_->armor.emplace(std::move(out));
        out = [a = &*state_->armor](std::string_view bytes) { a->Write(bytes); };
    }
    out(Header::Write(stanzas, fileKey));
    state_->stream.emplace(fileKey, std::move(out));
}

Writer::~Writer() = default;

void Writer::Write(std::string_view plaintext) { state_->stream->Write(plaintext); }

void Writer::Finish()
{
    state_->stream->Finish();
    if (state_->armor) {
        state_->armor->Finish();
        state_->armor.reset(); // once
    }
}

std::string ProtectBytes(std::string_view plaintext, std::string_view passphrase, bool armor, int workFactor)
{
    std::string file;
    Writer w(
        passphrase, [&file](std::string_view b) { file += b; }, armor, workFactor);
    w.Write(plaintext);
    w.Finish();
    return file;
}

SecureBytes UnprotectBytes(std::string_view file, std::string_view passphrase)
{
    Reader r(SourceOver(file), passphrase);
    // The plaintext is never longer than the file; one spare byte lets the
    // last Read prove the end.
    SecureBytes plain(file.size() + 1);
    std::size_t len = 0;
    while (const std::size_t got = r.Read(reinterpret_cast<char*>(plain.Data()) + len, plain.Size() - len))
        len += got;
    plain.Truncate(len);
    return plain;
}

} // namespace sigilo::protect
