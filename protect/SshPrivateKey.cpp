#include "protect/SshPrivateKey.h"

#include "protect/AgeError.h"
#include "protect/BcryptPbkdf.h"
#include "protect/SshCrypto.h"
#include "protect/SshWire.h"

#include <sodium.h>

#include <cstring>

namespace sigilo::protect {
namespace {

constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::string_view kNone = "none";
constexpr std::string_view kBcrypt = "bcrypt";
constexpr std::size_t kPlainBlock = 8;
constexpr std::size_t kEd25519PrivateSize = 64; // the seed, then the public key
constexpr std::size_t kLongestName = 40;

[[noreturn]] void Damaged() { throw KeyError(KeyProblem::SshDamaged); }

[[noreturn]] void NotRead(std::string_view what, std::string_view name)
{
    throw KeyError(KeyProblem::SshKey, std::string(what) + std::string(name.substr(0, kLongestName)));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view SkipSpace(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// The base64 between the BEGIN and END lines, decoded, in guarded memory:
// for a plain key it is the key.
SecureBytes Decoded(std::string_view file)
{
    std::string_view text = SkipSpace(file);
    if (text.rfind(kBegin, 0) != 0)
        Damaged();
    text.remove_prefix(kBegin.size());
    const auto end = text.find(kEnd);
    if (end == std::string_view::npos || text.empty() || (text.front() != '\n' && text.front() != '\r'))
        Damaged();
    text = text.substr(0, end);
    SecureBytes joined(text.size());
    std::size_t size = 0;
    for (const char c : text)
        if (!IsSpace(c))
            joined.Data()[size++] = static_cast<unsigned char>(c);
    joined.Truncate(size);
    SecureBytes bytes(size / 4 * 3 + 3);
    std::size_t got = 0;
    const char* stop = nullptr;
    if (size == 0 ||
        sodium_base642bin(bytes.Data(), bytes.Size(), reinterpret_cast<const char*>(joined.Data()), size, nullptr,
                          &got, &stop, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        stop != reinterpret_cast<const char*>(joined.Data()) + size)
        Damaged();
    bytes.Truncate(got);
    // Canonical: the same text again from the bytes.
    SecureBytes again(sodium_base64_ENCODED_LEN(got, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(reinterpret_cast<char*>(again.Data()), again.Size(), bytes.Data(), got,
                      sodium_base64_VARIANT_ORIGINAL);
    if (again.Size() != size + 1 || std::memcmp(again.Data(), joined.Data(), size) != 0)
        Damaged();
    return bytes;
}

struct Container {
    SecureBytes blob;
    std::string_view cipher;
    std::string_view kdf;
    std::string_view kdfOptions;
    std::string_view section; // the private part, encrypted or not
    SshPublicKey publicKey;
};

// The file's outer part; what is not read is refused here, before any
// passphrase is asked for.
Container Outer(std::string_view file)
{
    SecureBytes blob = Decoded(file);
    const std::string_view all = blob.View();
    if (all.substr(0, kMagic.size()) != kMagic)
        Damaged();
    SshWireReader in(all.substr(kMagic.size()));
    const std::string_view cipher = in.String();
    const std::string_view kdf = in.String();
    const std::string_view kdfOptions = in.String();
    if (in.U32() != 1)
        Damaged(); // OpenSSH writes one key a file
    const std::string_view wire = in.String();
    const std::string_view section = in.String();
    SshPublicKey publicKey = SshPublicKey::FromWire(wire);
    if (cipher == kNone) {
        if (kdf != kNone || !kdfOptions.empty() || section.size() % kPlainBlock != 0)
            Damaged();
    } else {
        const auto known = FindSshCipher(cipher);
        if (!known)
            NotRead("cifrada con ", cipher);
        if (kdf != kBcrypt)
            NotRead("clave derivada con ", kdf);
        if (section.empty() || section.size() % known->blockSize != 0)
            Damaged();
    }
    if (!in.AtEnd())
        Damaged();
    return {std::move(blob), cipher, kdf, kdfOptions, section, std::move(publicKey)};
}

// The private part in the clear.
SecureBytes Opened(const Container& c, std::string_view passphrase)
{
    if (c.cipher == kNone)
        return SecureBytes::Copy(c.section);
    SshWireReader options(c.kdfOptions);
    const std::string_view salt = options.String();
    const std::uint32_t rounds = options.U32();
    if (salt.empty() || rounds == 0 || !options.AtEnd())
        Damaged();
    if (rounds > kMaxBcryptRounds)
        throw KeyError(KeyProblem::SshKey, "más de " + std::to_string(kMaxBcryptRounds) + " rondas de bcrypt");
    if (passphrase.empty())
        Fail(Problem::WrongPassphrase);
    const SshCipher cipher = *FindSshCipher(c.cipher);
    const SecureBytes keyIv = BcryptPbkdf(passphrase, salt, rounds, cipher.keySize + cipher.ivSize);
    return SshDecrypt(cipher, keyIv, c.section);
}

SshIdentity PrivateKey(SshWireReader& in, const SshPublicKey& outer)
{
    if (in.String() != outer.Type())
        Damaged();
    if (outer.IsEd25519()) {
        const std::string_view publicKey = in.String();
        const std::string_view both = in.String();
        if (publicKey != outer.Ed25519Key() || both.size() != kEd25519PrivateSize ||
            both.substr(kSshEd25519KeySize) != publicKey)
            Damaged();
        SshEd25519Identity id(SecureBytes::Copy(both.substr(0, kSshEd25519KeySize)));
        if (!(id.Recipient().Key() == outer))
            Damaged(); // a seed that is not this public key's
        return {std::move(id), std::string(in.String())};
    }
    const std::string_view n = in.PositiveMpint();
    const std::string_view e = in.PositiveMpint();
    const SecureBytes d = SecureBytes::Copy(in.PositiveMpint());
    const SecureBytes iqmp = SecureBytes::Copy(in.PositiveMpint());
    const SecureBytes p = SecureBytes::Copy(in.PositiveMpint());
    const SecureBytes q = SecureBytes::Copy(in.PositiveMpint());
    if (n != outer.RsaModulus() || e != outer.RsaExponent())
        Damaged();
    // No part larger than the modulus, so that checking them stays cheap.
    for (const SecureBytes* part : {&d, &iqmp, &p, &q})
        if (part->Size() > n.size())
            Damaged();
    SshRsaIdentity id(RsaPrivateKey::FromParts(n, e, d, iqmp, p, q));
    return {std::move(id), std::string(in.String())};
}

} // namespace

bool IsOpenSshKey(std::string_view file) { return SkipSpace(file).rfind(kBegin, 0) == 0; }

SshKeyInfo InspectOpenSshKey(std::string_view file)
{
    const Container c = Outer(file);
    return {c.cipher != kNone, c.publicKey};
}

SshIdentity ReadOpenSshKey(std::string_view file, std::string_view passphrase)
{
    const Container c = Outer(file);
    const SecureBytes plain = Opened(c, passphrase);
    SshWireReader in(plain.View());
    const std::uint32_t check = in.U32();
    if (in.U32() != check) {
        if (c.cipher != kNone)
            Fail(Problem::WrongPassphrase);
        Damaged();
    }
    SshIdentity id = PrivateKey(in, c.publicKey);
    // Padding: 1, 2, 3...
    const std::string_view padding = in.Rest();
    for (std::size_t i = 0; i < padding.size(); ++i)
        if (static_cast<unsigned char>(padding[i]) != ((i + 1) & 0xff))
            Damaged();
    return id;
}

} // namespace sigilo::protect
