#include "protect/Age.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace sigilo::protect {
namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1";
constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kFileKeySize = 16;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kTagSize = crypto_aead_chacha20poly1305_IETF_ABYTES;
constexpr std::size_t kNonceSize = 16;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kMaxLine = 4096;

[[noreturn]] void Fail(Problem p, const std::string& detail) { throw AgeError(p, detail); }

const unsigned char* U(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* W(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Standard base64 (RFC 4648), padded or not, always canonical.
std::string Base64(std::string_view bytes, bool padded)
{
    const int variant = padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), U(bytes), bytes.size(), variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Decodes only canonical base64 (what Base64 gives back the same).
std::optional<std::string> Unbase64(std::string_view text, bool padded)
{
    const int variant = padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(W(out), out.size(), text.data(), text.size(), nullptr, &len, &end, variant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    if (Base64(out, padded) != text)
        return std::nullopt;
    return out;
}

void HmacSha256(const SecureBytes& key, std::string_view message, unsigned char* out)
{
    // An empty key or message is still a valid pointer here.
    static const unsigned char kNone = 0;
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key.Empty() ? &kNone : key.Data(), key.Size());
    crypto_auth_hmacsha256_update(&st, message.empty() ? &kNone : U(message), message.size());
    crypto_auth_hmacsha256_final(&st, out);
    sodium_memzero(&st, sizeof st);
}

// HKDF-SHA-256 (RFC 5869) with 32 bytes out: one block of expansion.
SecureBytes Hkdf(const SecureBytes& ikm, std::string_view salt, std::string_view info)
{
    SecureBytes saltKey = SecureBytes::Copy(salt);
    SecureBytes prk(kKeySize);
    HmacSha256(saltKey, ikm.View(), prk.Data());
    std::string block(info);
    block.push_back('\x01');
    SecureBytes out(kKeySize);
    HmacSha256(prk, block, out.Data());
    return out;
}

SecureBytes Scrypt(std::string_view passphrase, std::string_view salt, int logN)
{
    std::string fullSalt(kScryptLabel);
    fullSalt += salt;
    SecureBytes key(kKeySize);
    if (crypto_pwhash_scryptsalsa208sha256_ll(U(passphrase), passphrase.size(), U(fullSalt), fullSalt.size(),
                                              std::uint64_t{1} << logN, 8, 1, key.Data(), key.Size()) != 0)
        throw std::bad_alloc(); // it fails only for want of memory
    return key;
}

void ChunkNonce(std::uint64_t counter, bool last, unsigned char* nonce)
{
    std::memset(nonce, 0, crypto_aead_chacha20poly1305_IETF_NPUBBYTES);
    for (int i = 0; i < 8; ++i)
        nonce[10 - i] = static_cast<unsigned char>(counter >> (8 * i));
    nonce[11] = last ? 1 : 0;
}

// Reads from a source with a look ahead.
class Bytes {
public:
    explicit Bytes(Source source) : source_(std::move(source)) {}

    // At least n bytes buffered unless the source ended; how many there are.
    std::size_t Want(std::size_t n)
    {
        while (end_ - pos_ < n && !eof_) {
            if (pos_ > 0 && buffer_.size() - end_ < n) {
                buffer_.erase(0, pos_);
                end_ -= pos_;
                pos_ = 0;
            }
            if (buffer_.size() < pos_ + n)
                buffer_.resize(std::max(pos_ + n, std::size_t{1} << 16));
            const std::size_t got = source_(buffer_.data() + end_, buffer_.size() - end_);
            eof_ = got == 0;
            end_ += got;
        }
        return end_ - pos_;
    }
    // Valid until the next call that reads.
    [[nodiscard]] std::string_view Peek(std::size_t n)
    {
        const std::size_t have = Want(n); // may move the buffer
        return {buffer_.data() + pos_, std::min(have, n)};
    }
    void Skip(std::size_t n) { pos_ += n; }

    // One line without its LF; nothing when the data ends first or the line
    // is longer than limit.
    std::optional<std::string> Line(std::size_t limit = kMaxLine)
    {
        std::size_t scanned = 0;
        while (true) {
            const std::size_t have = Want(scanned + 1);
            if (have <= scanned)
                return std::nullopt;
            const char* start = buffer_.data() + pos_;
            const void* lf = std::memchr(start + scanned, '\n', have - scanned);
            if (lf) {
                const auto len = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
                if (len > limit)
                    return std::nullopt;
                std::string line(start, len);
                pos_ += len + 1;
                return line;
            }
            scanned = have;
            if (scanned > limit)
                return std::nullopt;
        }
    }
    // The rest up to the end (for an END line with no break after it).
    std::string Rest(std::size_t limit)
    {
        Want(limit + 1);
        std::string rest(buffer_.data() + pos_, std::min(end_ - pos_, limit + 1));
        pos_ += rest.size();
        return rest;
    }
    [[nodiscard]] bool AtEnd() { return Want(1) == 0; }

private:
    Source source_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The binary file inside an armor, decoded line by line as it is read.
class ArmorSource {
public:
    explicit ArmorSource(std::shared_ptr<Bytes> in) : in_(std::move(in)) {}

    std::size_t operator()(char* to, std::size_t size)
    {
        std::size_t given = 0;
        while (given < size) {
            if (pos_ == decoded_.size()) {
                if (done_ || !NextLine())
                    break;
                continue;
            }
            const std::size_t n = std::min(size - given, decoded_.size() - pos_);
            std::memcpy(to + given, decoded_.data() + pos_, n);
            pos_ += n;
            given += n;
        }
        return given;
    }

private:
    static std::string Strip(std::string line)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    // Decodes the next line; false at the END line.
    bool NextLine()
    {
        if (!begun_) {
            while (!in_->AtEnd() && IsSpace(in_->Peek(1)[0]))
                in_->Skip(1);
            const auto begin = in_->Line(kArmorBegin.size() + 1);
            if (!begin || Strip(*begin) != kArmorBegin)
                Fail(Problem::NotAge, "la armadura no empieza como debe");
            begun_ = true;
        }
        auto line = in_->Line(66);
        if (!line) {
            // The END line may end the data without a break.
            std::string rest = in_->Rest(kArmorEnd.size() + 2);
            if (Strip(rest) != kArmorEnd)
                Fail(Problem::Damaged, "la armadura no termina como debe");
            line = rest;
        }
        const std::string text = Strip(*line);
        if (text == kArmorEnd) {
            while (!in_->AtEnd()) {
                if (!IsSpace(in_->Peek(1)[0]))
                    Fail(Problem::Damaged, "hay datos después de la armadura");
                in_->Skip(1);
            }
            done_ = true;
            return false;
        }
        if (last_ || text.empty() || text.size() > 64 || text.size() % 4 != 0)
            Fail(Problem::Damaged, "una línea de la armadura no es válida");
        auto bytes = Unbase64(text, true);
        if (!bytes)
            Fail(Problem::Damaged, "una línea de la armadura no es base64 válido");
        last_ = text.size() < 64 || text.back() == '=';
        sodium_memzero(decoded_.data(), decoded_.size());
        decoded_ = std::move(*bytes);
        pos_ = 0;
        return true;
    }

    std::shared_ptr<Bytes> in_;
    std::string decoded_;
    std::size_t pos_ = 0;
    bool begun_ = false;
    bool last_ = false; // the line read was the last one allowed
    bool done_ = false;
};

struct Stanza {
    std::vector<std::string> args; // the type first
    std::string body;
};

struct Header {
    std::vector<Stanza> stanzas;
    std::string macInput; // from the first byte up to and including "---"
    std::string mac;
};

bool ValidArgument(std::string_view a)
{
    return !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

Header ReadHeader(Bytes& in)
{
    const auto version = in.Line();
    if (!version || version->rfind("age-encryption.org/", 0) != 0)
        Fail(Problem::NotAge, "no es un documento protegido");
    if (*version != kVersionLine)
        Fail(Problem::NotAge, "es de una versión de age que no se conoce");
    Header h;
    h.macInput = *version + "\n";
    while (true) {
        const auto line = in.Line();
        if (!line)
            Fail(Problem::Damaged, "la cabecera está cortada");
        if (line->rfind("---", 0) == 0) {
            if (h.stanzas.empty() || line->size() != 4 + 43 || (*line)[3] != ' ')
                Fail(Problem::Damaged, "la cabecera no es válida");
            const auto mac = Unbase64(std::string_view(*line).substr(4), false);
            if (!mac || mac->size() != 32)
                Fail(Problem::Damaged, "la cabecera no es válida");
            h.macInput += "---";
            h.mac = *mac;
            return h;
        }
        if (line->rfind("-> ", 0) != 0)
            Fail(Problem::Damaged, "la cabecera no es válida");
        Stanza s;
        std::string_view rest = std::string_view(*line).substr(3);
        while (true) {
            const auto space = rest.find(' ');
            s.args.emplace_back(rest.substr(0, space));
            if (!ValidArgument(s.args.back()))
                Fail(Problem::Damaged, "la cabecera no es válida");
            if (space == std::string_view::npos)
                break;
            rest.remove_prefix(space + 1);
        }
        h.macInput += *line + "\n";
        while (true) {
            const auto body = in.Line(64);
            if (!body)
                Fail(Problem::Damaged, "la cabecera no es válida");
            const auto bytes = Unbase64(*body, false);
            if (!bytes)
                Fail(Problem::Damaged, "la cabecera no es válida");
            h.macInput += *body + "\n";
            s.body += *bytes;
            if (body->size() < 64)
                break;
        }
        h.stanzas.push_back(std::move(s));
    }
}

// The work factor written as age does: decimal, no sign, no leading zero.
std::optional<int> WorkFactor(std::string_view text)
{
    if (text.empty() || text.size() > 2 || text[0] < '1' || text[0] > '9' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int n = 0;
    for (const char c : text)
        n = n * 10 + (c - '0');
    return n;
}

SecureBytes UnwrapScrypt(const Header& h, std::string_view passphrase, int maxWorkFactor)
{
    const Stanza* scrypt = nullptr;
    for (const auto& s : h.stanzas)
        if (s.args[0] == "scrypt")
            scrypt = &s;
    if (!scrypt)
        Fail(Problem::PassphraseMissing, "no está protegido con una frase de paso");
    if (h.stanzas.size() != 1 || scrypt->args.size() != 3)
        Fail(Problem::Damaged, "la cabecera no es válida");
    const auto salt = Unbase64(scrypt->args[1], false);
    const auto logN = WorkFactor(scrypt->args[2]);
    if (!salt || salt->size() != kSaltSize || !logN || scrypt->body.size() != kFileKeySize + kTagSize)
        Fail(Problem::Damaged, "la cabecera no es válida");
    if (*logN > maxWorkFactor)
        Fail(Problem::WorkFactorTooHigh, "pide un trabajo de scrypt de 2^" + std::to_string(*logN) +
                                             ", más del que se acepta (2^" + std::to_string(maxWorkFactor) + ")");
    if (passphrase.empty())
        Fail(Problem::PassphraseMissing, "falta la frase de paso");
    const SecureBytes wrap = Scrypt(passphrase, *salt, *logN);
    SecureBytes fileKey(kFileKeySize);
    const unsigned char zero[crypto_aead_chacha20poly1305_IETF_NPUBBYTES] = {};
    unsigned long long len = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(fileKey.Data(), &len, nullptr, U(scrypt->body), scrypt->body.size(),
                                                  nullptr, 0, zero, wrap.Data()) != 0)
        Fail(Problem::WrongPassphrase, "la frase de paso no es la correcta");
    return fileKey;
}

} // namespace

AgeError::AgeError(Problem problem, const std::string& detail) : std::runtime_error(detail), problem_(problem) {}

std::string_view ProblemText(Problem problem)
{
    switch (problem) {
    case Problem::NotAge: return "no es un documento protegido";
    case Problem::WrongPassphrase: return "la frase de paso no es la correcta";
    case Problem::Damaged: return "el documento protegido está dañado o ha sido alterado";
    case Problem::WorkFactorTooHigh: return "el documento pide más trabajo de scrypt del que se acepta";
    case Problem::PassphraseMissing: return "falta la frase de paso, o el documento no se protegió con una";
    }
    return "";
}

bool LooksProtected(std::string_view head)
{
    if (head.substr(0, kVersionLine.size() + 1) == std::string(kVersionLine) + "\n")
        return true;
    while (!head.empty() && IsSpace(head.front()))
        head.remove_prefix(1);
    return head.substr(0, kArmorBegin.size()) == kArmorBegin;
}

// --- reading

struct Reader::State {
    std::shared_ptr<Bytes> in; // the binary file (through the armor, if any)
    SecureBytes payloadKey;
    SecureBytes chunk{kChunkSize + kTagSize};
    SecureBytes plain{kChunkSize};
    std::size_t plainPos = 0;
    std::size_t plainEnd = 0;
    std::uint64_t counter = 0;
    bool done = false;

    explicit State(Source source) : in(std::make_shared<Bytes>(std::move(source)))
    {
        EnsureSodium();
        // An armor may follow white space; look past a little of it.
        const std::string_view head = in->Peek(kArmorBegin.size() + 256);
        std::size_t lead = 0;
        while (lead < head.size() && IsSpace(head[lead]))
            ++lead;
        if (head.substr(lead, kArmorBegin.size()) == kArmorBegin)
            in = std::make_shared<Bytes>(ArmorSource(in));
    }

    void Start(const Header& h, const SecureBytes& fileKey)
    {
        const SecureBytes macKey = Hkdf(fileKey, {}, "header");
        unsigned char mac[32];
        HmacSha256(macKey, h.macInput, mac);
        if (sodium_memcmp(mac, h.mac.data(), sizeof mac) != 0)
            Fail(Problem::Damaged, "la cabecera ha sido alterada");
        const std::string_view nonce = in->Peek(kNonceSize);
        if (nonce.size() != kNonceSize)
            Fail(Problem::Damaged, "el documento está cortado");
        payloadKey = Hkdf(fileKey, nonce, "payload");
        in->Skip(kNonceSize);
    }

    bool Open(std::size_t n, bool last, unsigned long long& len)
    {
        unsigned char nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
        ChunkNonce(counter, last, nonce);
        return crypto_aead_chacha20poly1305_ietf_decrypt(plain.Data(), &len, nullptr, chunk.Data(), n, nullptr, 0,
                                                         nonce, payloadKey.Data()) == 0;
    }

    // Opens the next chunk into plain; false once the last one was given
    // and the data ended with it.
    bool NextChunk()
    {
        if (done) {
            if (!in->AtEnd())
                Fail(Problem::Damaged, "hay datos después del final");
            return false;
        }
        const std::size_t full = kChunkSize + kTagSize;
        const std::size_t n = std::min(in->Want(full), full);
        if (n < kTagSize)
            Fail(Problem::Damaged, "el documento está cortado");
        std::memcpy(chunk.Data(), in->Peek(n).data(), n);
        in->Skip(n);
        // A short chunk can only be the last; a full one may be either.
        bool last = n < full;
        unsigned long long len = 0;
        if (!Open(n, last, len)) {
            if (last || !Open(n, true, len))
                Fail(Problem::Damaged, "el documento ha sido alterado");
            last = true;
        }
        if (last && len == 0 && counter > 0)
            Fail(Problem::Damaged, "el documento ha sido alterado");
        ++counter;
        done = last;
        plainPos = 0;
        plainEnd = static_cast<std::size_t>(len);
        return true;
    }
};

Reader::Reader() = default;
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

Reader::Reader(Source source, std::string_view passphrase, int maxWorkFactor)
    : state_(std::make_unique<State>(std::move(source)))
{
    const Header h = ReadHeader(*state_->in);
    const SecureBytes fileKey = UnwrapScrypt(h, passphrase, maxWorkFactor);
    state_->Start(h, fileKey);
}

Reader Reader::WithFileKey(Source source, std::string_view fileKey)
{
    Reader r;
    r.state_ = std::make_unique<State>(std::move(source));
    const Header h = ReadHeader(*r.state_->in);
    r.state_->Start(h, SecureBytes::Copy(fileKey));
    return r;
}

std::size_t Reader::Read(char* to, std::size_t size)
{
    State& s = *state_;
    std::size_t given = 0;
    while (given < size) {
        if (s.plainPos == s.plainEnd) {
            // What this chunk held goes out before the next one is tried.
            if (given > 0 || !s.NextChunk())
                break;
            continue;
        }
        const std::size_t n = std::min(size - given, s.plainEnd - s.plainPos);
        std::memcpy(to + given, s.plain.Data() + s.plainPos, n);
        s.plainPos += n;
        given += n;
    }
    return given;
}

// --- writing

struct Writer::State {
    Sink out;
    bool armor = false;
    std::string armorPending; // bytes not yet a whole armor line
    SecureBytes payloadKey;
    SecureBytes plain{kChunkSize};
    std::size_t plainLen = 0;
    std::string sealed = std::string(kChunkSize + kTagSize, '\0');
    std::uint64_t counter = 0;
    bool finished = false;

    void Emit(std::string_view bytes)
    {
        if (!armor) {
            out(bytes);
            return;
        }
        armorPending += bytes;
        std::string lines;
        std::size_t at = 0;
        for (; armorPending.size() - at >= 48; at += 48)
            lines += Base64(std::string_view(armorPending).substr(at, 48), true) + "\n";
        armorPending.erase(0, at);
        if (!lines.empty())
            out(lines);
    }

    void Seal(bool last)
    {
        unsigned char nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
        ChunkNonce(counter++, last, nonce);
        unsigned long long len = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(W(sealed), &len, plain.Data(), plainLen, nullptr, 0, nullptr, nonce,
                                                  payloadKey.Data());
        Emit(std::string_view(sealed.data(), static_cast<std::size_t>(len)));
        sodium_memzero(plain.Data(), plainLen);
        plainLen = 0;
    }
};

Writer::Writer(std::string_view passphrase, Sink sink, bool armor, int workFactor) : state_(std::make_unique<State>())
{
    EnsureSodium();
    state_->out = std::move(sink);
    state_->armor = armor;
    if (passphrase.empty())
        Fail(Problem::PassphraseMissing, "falta la frase de paso");
    if (workFactor < kMinWorkFactor || workFactor > kMaxWorkFactor)
        throw std::invalid_argument("work factor out of range");
    SecureBytes fileKey(kFileKeySize);
    randombytes_buf(fileKey.Data(), fileKey.Size());
    std::string salt(kSaltSize, '\0');
    randombytes_buf(salt.data(), salt.size());

    const SecureBytes wrap = Scrypt(passphrase, salt, workFactor);
    std::string body(kFileKeySize + kTagSize, '\0');
    const unsigned char zero[crypto_aead_chacha20poly1305_IETF_NPUBBYTES] = {};
    unsigned long long len = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(body.data()), &len, fileKey.Data(),
                                              fileKey.Size(), nullptr, 0, nullptr, zero, wrap.Data());
    std::string header(kVersionLine);
    header += "\n-> scrypt ";
    header += Base64(salt, false);
    header += ' ';
    header += std::to_string(workFactor);
    header += '\n';
    header += Base64(body, false);
    header += "\n---";
    unsigned char mac[32];
    HmacSha256(Hkdf(fileKey, {}, "header"), header, mac);
    header += ' ';
    header += Base64(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac), false);
    header += '\n';

    std::string nonce(kNonceSize, '\0');
    randombytes_buf(nonce.data(), nonce.size());
    state_->payloadKey = Hkdf(fileKey, nonce, "payload");
    if (armor)
        state_->out(std::string(kArmorBegin) + "\n");
    state_->Emit(header);
    state_->Emit(nonce);
}

Writer::~Writer() = default;

void Writer::Write(std::string_view plaintext)
{
    State& s = *state_;
    if (s.finished)
        throw std::logic_error("written after Finish");
    while (!plaintext.empty()) {
        if (s.plainLen == kChunkSize)
            s.Seal(false); // only now is it known not to be the last
        const std::size_t n = std::min(plaintext.size(), kChunkSize - s.plainLen);
        std::memcpy(s.plain.Data() + s.plainLen, plaintext.data(), n);
        s.plainLen += n;
        plaintext.remove_prefix(n);
    }
}

void Writer::Finish()
{
    State& s = *state_;
    if (s.finished)
        return;
    s.Seal(true);
    s.finished = true;
    if (s.armor) {
        std::string tail;
        if (!s.armorPending.empty())
            tail = Base64(s.armorPending, true) + "\n";
        tail += std::string(kArmorEnd) + "\n";
        s.out(tail);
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
    std::size_t taken = 0;
    Reader r(
        [&](char* to, std::size_t n) {
            const std::size_t k = std::min(n, file.size() - taken);
            std::memcpy(to, file.data() + taken, k);
            taken += k;
            return k;
        },
        passphrase);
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
