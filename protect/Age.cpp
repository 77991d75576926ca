#include "protect/Age.h"

#include "protect/AgeArmor.h"
#include "protect/AgeCrypto.h"
#include "protect/AgeHeader.h"
#include "protect/AgeStream.h"
#include "protect/ByteReader.h"
#include "protect/ScryptStanza.h"
#include "protect/WholeFile.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sigilo::protect {
namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1\n";
constexpr std::size_t kMostKindsNamed = 3;

bool ForPassphrase(const Header& h) { return h.StanzaAt(0).Type() == kScryptType; }

// The file key from the first stanza that opens for one of the identities,
// tried in turn.
std::optional<SecureBytes> UnwrapFileKey(const Header& h, const std::vector<const Identity*>& identities)
{
    for (const Identity* id : identities)
        for (std::size_t i = 0; i < h.StanzaCount(); ++i) {
            const StanzaView s = h.StanzaAt(i);
            if (s.Type() == id->Type())
                if (auto fileKey = id->Unwrap(s))
                    return fileKey;
        }
    return std::nullopt;
}

// When no stanza is of a type these identities read: the types there are,
// named for the user.
std::string OtherKinds(const Header& h, const std::vector<const Identity*>& identities)
{
    std::vector<std::string_view> types;
    for (std::size_t i = 0; i < h.StanzaCount(); ++i) {
        const std::string_view type = h.StanzaAt(i).Type();
        if (std::any_of(identities.begin(), identities.end(), [&](const Identity* id) { return id->Type() == type; }))
            return {};
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    std::string named;
    for (std::size_t i = 0; i < types.size() && i < kMostKindsNamed; ++i)
        named += (i == 0 ? "" : ", ") + StanzaKindName(types[i]);
    return named;
}

// The kinds behind the front's types.
template <typename Kind, typename T>
std::vector<const Kind*> Pointers(const std::vector<T>& all)
{
    std::vector<const Kind*> pointers;
    pointers.reserve(all.size());
    for (const T& one : all)
        pointers.push_back(&one);
    return pointers;
}

} // namespace

Protection ProtectionOf(Source source)
{
    try {
        const auto in = Unarmored(std::make_shared<ByteReader>(std::move(source)));
        // An scrypt stanza stands alone, so the first one tells.
        return ForPassphrase(Header::Read(*in)) ? Protection::Passphrase : Protection::Recipients;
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
    SecureBytes fileKey; // for reading the file again

    explicit State(Source source) : in(Unarmored(std::make_shared<ByteReader>(std::move(source)))) {}

    void Start(const Header& h, const SecureBytes& key)
    {
        h.CheckMac(key);
        stream.emplace(key, *in);
        fileKey = SecureBytes::Copy(key.View());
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
    if (!ForPassphrase(h))
        Fail(Problem::PassphraseMissing);
    const ScryptIdentity identity(passphrase, maxWorkFactor);
    const auto fileKey = UnwrapFileKey(h, {&identity});
    if (!fileKey)
        Fail(Problem::WrongPassphrase);
    state_->Start(h, *fileKey);
}

Reader::Reader(Source source, const std::vector<X25519Identity>& identities)
    : state_(std::make_unique<State>(std::move(source)))
{
    const Header h = Header::Read(*state_->in);
    if (ForPassphrase(h))
        Fail(Problem::PassphraseMissing);
    const auto ids = Pointers<Identity>(identities);
    const auto fileKey = UnwrapFileKey(h, ids);
    if (!fileKey)
        throw AgeError(Problem::NoMatch, OtherKinds(h, ids));
    state_->Start(h, *fileKey);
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

void Reader::CheckToEnd() { state_->stream->CheckToEnd(); }

Reader Reader::Again(Source source) const { return WithFileKey(std::move(source), state_->fileKey.View()); }

// --- writing

struct Writer::State {
    std::optional<ArmorWriter> armor;
    std::optional<StreamSealer> stream;

    // A new file key, wrapped for each recipient, the header, the payload's nonce.
    void Start(const std::vector<const Recipient*>& recipients, Sink sink, bool armored)
    {
        SecureBytes fileKey(kFileKeySize);
        RandomBytes(fileKey.Data(), fileKey.Size());
        std::vector<Stanza> stanzas;
        stanzas.reserve(recipients.size());
        for (const Recipient* r : recipients)
            stanzas.push_back(r->Wrap(fileKey));
        Sink out = std::move(sink);
        if (armored) {
            armor.emplace(std::move(out));
            out = [a = &*armor](std::string_view bytes) { a->Write(bytes); };
        }
        out(Header::Write(stanzas, fileKey));
        stream.emplace(fileKey, std::move(out));
    }
};

Writer::Writer(std::string_view passphrase, Sink sink, bool armor, int workFactor) : state_(std::make_unique<State>())
{
    const ScryptRecipient recipient(passphrase, workFactor);
    state_->Start({&recipient}, std::move(sink), armor);
}

Writer::Writer(const std::vector<X25519Recipient>& recipients, Sink sink, bool armor)
    : state_(std::make_unique<State>())
{
    if (recipients.empty())
        throw std::invalid_argument("no recipients");
    state_->Start(Pointers<Recipient>(recipients), std::move(sink), armor);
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

// --- whole files

std::string ProtectBytes(std::string_view plaintext, std::string_view passphrase, bool armor, int workFactor)
{
    std::string file;
    Writer w(
        passphrase, [&file](std::string_view b) { file += b; }, armor, workFactor);
    w.Write(plaintext);
    w.Finish();
    return file;
}

std::string ProtectBytesFor(std::string_view plaintext, const std::vector<X25519Recipient>& recipients, bool armor)
{
    std::string file;
    Writer w(
        recipients, [&file](std::string_view b) { file += b; }, armor);
    w.Write(plaintext);
    w.Finish();
    return file;
}

SecureBytes UnprotectBytes(std::string_view file, std::string_view passphrase)
{
    Reader r(SourceOver(file), passphrase);
    return ReadWhole(r, file.size());
}

SecureBytes UnprotectBytesWith(std::string_view file, const std::vector<X25519Identity>& identities)
{
    Reader r(SourceOver(file), identities);
    return ReadWhole(r, file.size());
}

} // namespace sigilo::protect
