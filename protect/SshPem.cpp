#include "protect/SshPem.h"

#include "protect/AgeError.h"
#include "protect/SshCrypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <cstring>

namespace sigilo::protect {
namespace {

constexpr std::string_view kRsaBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr std::string_view kPkcs8Begin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view kEncryptedBegin = "-----BEGIN ENCRYPTED PRIVATE KEY-----";
constexpr std::string_view kEncryptedHeader = "Proc-Type: 4,ENCRYPTED";
constexpr std::string_view kDekInfo = "DEK-Info: ";

// Other kinds' PEM forms, by the word in their BEGIN line.
struct OtherKind {
    std::string_view begin;
    const char* kind;
};
constexpr OtherKind kOtherKinds[] = {
    {"-----BEGIN EC PRIVATE KEY-----", "ecdsa"},
    {"-----BEGIN DSA PRIVATE KEY-----", "ssh-dss"},
};

[[noreturn]] void Damaged() { throw KeyError(KeyProblem::SshDamaged); }

std::string_view SkipSpace(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view start) { return s.rfind(start, 0) == 0; }

// The lines before the base64 of a PKCS#1 key: whether it is encrypted,
// refused when its cipher is one libcrypto does not have.
bool Pkcs1Encrypted(std::string_view text)
{
    const auto firstBlank = text.find("\n\n");
    const std::string_view head = text.substr(0, std::min(firstBlank, text.find("\r\n\r\n")));
    if (head.find(kEncryptedHeader) == std::string_view::npos)
        return false;
    const auto dek = head.find(kDekInfo);
    if (dek == std::string_view::npos)
        Damaged();
    std::string_view cipher = head.substr(dek + kDekInfo.size());
    cipher = cipher.substr(0, cipher.find_first_of(",\r\n"));
    const std::string name(cipher.substr(0, 40));
    EVP_CIPHER* found = EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
    ERR_clear_error();
    if (found == nullptr)
        throw KeyError(KeyProblem::SshKey, "cifrada con " + name);
    EVP_CIPHER_free(found);
    return true;
}

// Whether the file is encrypted, by its BEGIN line and headers.
bool Encrypted(std::string_view file)
{
    const std::string_view text = SkipSpace(file);
    for (const auto& other : kOtherKinds)
        if (StartsWith(text, other.begin))
            throw KeyError(KeyProblem::SshKey, other.kind);
    if (StartsWith(text, kEncryptedBegin))
        return true;
    if (StartsWith(text, kRsaBegin))
        return Pkcs1Encrypted(text);
    if (StartsWith(text, kPkcs8Begin))
        return false;
    Damaged();
}

struct Given {
    std::string_view passphrase;
};

// libcrypto asks for the passphrase here, never on a terminal of its own.
int GivePassphrase(char* buf, int size, int /*rwflag*/, void* u)
{
    const std::string_view passphrase = static_cast<Given*>(u)->passphrase;
    if (passphrase.empty() || passphrase.size() > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buf, passphrase.data(), passphrase.size());
    return static_cast<int>(passphrase.size());
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

SshIdentity IdentityOf(EVP_PKEY* key)
{
    if (EVP_PKEY_is_a(key, "ED25519") == 1) {
        SecureBytes seed(kSshEd25519KeySize);
        std::size_t size = seed.Size();
        const bool raw = EVP_PKEY_get_raw_private_key(key, seed.Data(), &size) == 1 && size == seed.Size();
        EVP_PKEY_free(key);
        if (!raw)
            Damaged();
        return {SshEd25519Identity(seed), {}};
    }
    return {SshRsaIdentity(RsaPrivateKey::Adopt(key)), {}};
}

} // namespace

bool IsPemKey(std::string_view file)
{
    const std::string_view text = SkipSpace(file);
    if (StartsWith(text, kRsaBegin) || StartsWith(text, kPkcs8Begin) || StartsWith(text, kEncryptedBegin))
        return true;
    for (const auto& other : kOtherKinds)
        if (StartsWith(text, other.begin))
            return true;
    return false;
}

SshKeyInfo InspectPemKey(std::string_view file)
{
    if (Encrypted(file))
        return {true, std::nullopt};
    const SshIdentity id = ReadPemKey(file, {});
    return {false, id.Recipient().Key()};
}

SshIdentity ReadPemKey(std::string_view file, std::string_view passphrase)
{
    const bool encrypted = Encrypted(file);
    if (file.size() > INT_MAX)
        Damaged();
    EnsureSecureHeap();
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(file.data(), static_cast<int>(file.size())));
    if (!bio)
        throw std::bad_alloc();
    Given given{encrypted ? passphrase : std::string_view()};
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassphrase, &given);
    ERR_clear_error();
    if (key == nullptr) {
        if (encrypted)
            Fail(Problem::WrongPassphrase);
        Damaged();
    }
    return IdentityOf(key);
}

} // namespace sigilo::protect
