/*
 * Wraps the libcrypto calls that SSH keys need. RSA keys are built from big-endian parts through
 * an OSSL_PARAM builder and EVP_PKEY_fromdata. They then encrypt or decrypt with OAEP over
 * SHA-256, and SshDecrypt runs AES-CTR or AES-CBC over encrypted key bodies. Each libcrypto object
 * sits in a unique_ptr with its own free function, and keys in a shared_ptr, so an early throw
 * still releases them. Input that does not form a key ends in Damaged, and other libcrypto
 * failures end in OutOfMemory. Private parts live in secure bignums, and FromParts starts the
 * secure heap before making them.
 */
#include "protect/SshCrypto.h"

#include "protect/AgeError.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>
#include <mutex>
#include <new>
#include <stdexcept>

namespace sigilo::protect {
namespace {

// Room for the private parts of many keys at once, and their work.
constexpr std::size_t kSecureHeapBytes = std::size_t{256} << 10;
// 256 << 10 is 262144 bytes. 32 is the smallest block the secure heap hands out.
constexpr std::size_t kSecureHeapLeast = 32;

[[noreturn]] void Damaged() { throw KeyError(KeyProblem::SshDamaged); }

// libcrypto fails only on hostile keys and memory: its queue is emptied
// so that no stale error is read later.
[[noreturn]] void OutOfMemory()
{
    ERR_clear_error();
    // Every failure reported this way leaves libcrypto's error queue empty.
    throw std::bad_alloc();
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

struct BnFree {
    // BN_clear_free zeroes the value before freeing it, for public and secret bignums alike.
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Copies of a key share one EVP_PKEY, which is freed with the last of them.
std::shared_ptr<EVP_PKEY> Owned(EVP_PKEY* key) { return {key, EVP_PKEY_free}; }

Bn NewBn(bool secret)
{
    // BN_secure_new draws from libcrypto's secure heap when EnsureSecureHeap has started it.
    BIGNUM* bn = secret ? BN_secure_new() : BN_new();
    if (bn == nullptr)
        OutOfMemory();
    return Bn(bn);
}

Bn BnOf(std::string_view magnitude, bool secret)
{
    Bn bn = NewBn(secret);
    // Reads an unsigned big-endian magnitude; an empty string gives zero.
    if (BN_bin2bn(Bytes(magnitude), static_cast<int>(magnitude.size()), bn.get()) == nullptr)
        OutOfMemory();
    return bn;
}

// EVP_PKEY_get_bn_param allocates a new BIGNUM, which Bn then clears and frees. The output has no
// leading zero bytes: an exponent of 65537 comes back as the three bytes 01 00 01, and a zero
// comes back empty.
std::string MagnitudeOf(const EVP_PKEY* key, const char* name)
{
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        OutOfMemory();
    const Bn bn(raw);
    std::string out(static_cast<std::size_t>(BN_num_bytes(bn.get())), '\0');
    BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Any failure to build or import the parameters counts as a damaged key, not as memory. selection
// says whether a public key or a key pair is wanted.
std::shared_ptr<EVP_PKEY> FromData(OSSL_PARAM_BLD* bld, int selection)
{
    const std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld));
    const PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
        Damaged();
    return Owned(key);
}

// OAEP with SHA-256 and MGF1-SHA-256 and the label, for either direction.
std::array<OSSL_PARAM, 5> OaepParams(std::string_view label)
{
    // OSSL_PARAM keeps pointers, not copies, so these strings are static. The label's bytes must
    // also outlive the encrypt or decrypt call that uses the array. A length of 0 makes libcrypto
    // measure each string itself.
    static char oaep[] = OSSL_PKEY_RSA_PAD_MODE_OAEP;
    static char sha256[] = "SHA256";
    return {OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_PAD_MODE, oaep, 0),
            OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_OAEP_DIGEST, sha256, 0),
            OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_MGF1_DIGEST, sha256, 0),
            OSSL_PARAM_construct_octet_string(OSSL_ASYM_CIPHER_PARAM_OAEP_LABEL, const_cast<char*>(label.data()),
                                              label.size()),
            OSSL_PARAM_construct_end()};
}

struct CipherInfo {
    SshCipher cipher;
    const char* openssl;
};
// Both modes take a 32-byte key and a 16-byte IV. CTR is given a 16-byte block too, so SshDecrypt
// demands whole 16-byte blocks for either mode.
constexpr CipherInfo kCiphers[] = {
    {{"aes256-ctr", 32, 16, 16}, "AES-256-CTR"},
    {{"aes256-cbc", 32, 16, 16}, "AES-256-CBC"},
};

} // namespace

bool EnsureSecureHeap()
{
    static std::once_flag once;
    static bool ready = false;
    // call_once makes this run once, even across threads. A heap that other code already started
    // is accepted. CRYPTO_secure_malloc_init returns 0 when it fails, and that result is
    // remembered.
    std::call_once(once, [] {
        ready = CRYPTO_secure_malloc_initialized() == 1 ||
                CRYPTO_secure_malloc_init(kSecureHeapBytes, kSecureHeapLeast) != 0;
    });
    return ready;
}

RsaPublicKey::RsaPublicKey(std::string_view exponent, std::string_view modulus)
{
    const std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
    // The constructor takes the exponent first, while FromParts takes the modulus first.
    const Bn n = BnOf(modulus, false);
    const Bn e = BnOf(exponent, false);
    if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        OutOfMemory();
    key_ = FromData(bld.get(), EVP_PKEY_PUBLIC_KEY);
}

std::string RsaPublicKey::OaepEncrypt(const SecureBytes& message, std::string_view label) const
{
    const PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    auto params = OaepParams(label);
    std::size_t size = 0;
    // The first call, with no output buffer, only yields the upper bound on the size; the second
    // call writes, and the final size is then trimmed.
    if (!ctx || EVP_PKEY_encrypt_init_ex(ctx.get(), params.data()) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, message.Data(), message.Size()) != 1)
        OutOfMemory();
    std::string out(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, message.Data(),
                         message.Size()) != 1)
        OutOfMemory();
    out.resize(size);
    return out;
}

RsaPrivateKey RsaPrivateKey::FromParts(std::string_view modulus, std::string_view exponent, const SecureBytes& d,
                                       const SecureBytes& iqmp, const SecureBytes& p, const SecureBytes& q)
{
    // The result is not checked: the key is built either way.
    EnsureSecureHeap();
    const Bn n = BnOf(modulus, false);
    const Bn e = BnOf(exponent, false);
    const Bn bd = BnOf(d.View(), true);
    const Bn bp = BnOf(p.View(), true);
    const Bn bq = BnOf(q.View(), true);
    const Bn stored = BnOf(iqmp.View(), true);
    const std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_secure_new());
    if (!ctx)
        OutOfMemory();
    // n = pq; d inverts e modulo p - 1 and q - 1; iqmp is q's inverse modulo p.
    const Bn product = NewBn(false);
    const Bn p1 = NewBn(true);
    const Bn q1 = NewBn(true);
    const Bn dmp1 = NewBn(true);
    const Bn dmq1 = NewBn(true);
    const Bn check = NewBn(true);
    const Bn coefficient = NewBn(true);
    // Example: p = 11, q = 13, n = 143, e = 7, d = 103. Then 103 mod 10 = 3 and 7 * 3 = 21 ≡ 1
    // (mod 10). Next, 103 mod 12 = 7 and 7 * 7 = 49 ≡ 1 (mod 12). Last, 13 ≡ 2 (mod 11) and 2 * 6
    // = 12 ≡ 1, so iqmp must be 6.
    if (BN_is_zero(bp.get()) || BN_is_one(bp.get()) || BN_is_zero(bq.get()) || BN_is_one(bq.get()) ||
        BN_mul(product.get(), bp.get(), bq.get(), ctx.get()) != 1 || BN_cmp(product.get(), n.get()) != 0)
        Damaged();
    // OpenSSH does not keep d mod (p - 1) and d mod (q - 1), so they are worked out here and
    // passed as EXPONENT1 and EXPONENT2.
    if (BN_sub(p1.get(), bp.get(), BN_value_one()) != 1 || BN_sub(q1.get(), bq.get(), BN_value_one()) != 1 ||
        BN_mod(dmp1.get(), bd.get(), p1.get(), ctx.get()) != 1 ||
        BN_mod(dmq1.get(), bd.get(), q1.get(), ctx.get()) != 1)
        OutOfMemory();
    for (const auto& [dm, m] : {std::pair{dmp1.get(), p1.get()}, std::pair{dmq1.get(), q1.get()}})
        if (BN_mod_mul(check.get(), e.get(), dm, m, ctx.get()) != 1 || !BN_is_one(check.get()))
            Damaged();
    // BN_mod_inverse fails when q has no inverse modulo p, for example when p equals q. The result
    // must then equal the stored iqmp.
    if (BN_mod_inverse(coefficient.get(), bq.get(), bp.get(), ctx.get()) == nullptr ||
        BN_cmp(coefficient.get(), stored.get()) != 0)
        Damaged();

    const std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
    // The builder reads these bignums when FromData turns it into parameters, so all of them must
    // stay alive until then. Secure bignums give parameters in secure memory.
    const std::pair<const char*, const BIGNUM*> parts[] = {
        {OSSL_PKEY_PARAM_RSA_N, n.get()},           {OSSL_PKEY_PARAM_RSA_E, e.get()},
        {OSSL_PKEY_PARAM_RSA_D, bd.get()},          {OSSL_PKEY_PARAM_RSA_FACTOR1, bp.get()},
        {OSSL_PKEY_PARAM_RSA_FACTOR2, bq.get()},    {OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()},
        {OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()}, {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, coefficient.get()},
    };
    if (!bld)
        OutOfMemory();
    for (const auto& [name, bn] : parts)
        if (OSSL_PARAM_BLD_push_BN(bld.get(), name, bn) != 1)
            OutOfMemory();
    return RsaPrivateKey(FromData(bld.get(), EVP_PKEY_KEYPAIR));
}

RsaPrivateKey RsaPrivateKey::Adopt(EVP_PKEY* key)
{
    // Ownership is taken first, so the key is freed on either throw. EC keys are named "ecdsa",
    // other keys by libcrypto's type name, or "?" when it has none.
    std::shared_ptr<EVP_PKEY> owned = Owned(key);
    if (EVP_PKEY_is_a(key, "EC") == 1)
        throw KeyError(KeyProblem::SshKey, "ecdsa");
    if (EVP_PKEY_is_a(key, "RSA") != 1) {
        const char* name = EVP_PKEY_get0_type_name(key);
        throw KeyError(KeyProblem::SshKey, name != nullptr ? name : "?");
    }
    return RsaPrivateKey(std::move(owned));
}

std::string RsaPrivateKey::Modulus() const { return MagnitudeOf(key_.get(), OSSL_PKEY_PARAM_RSA_N); }

std::string RsaPrivateKey::Exponent() const { return MagnitudeOf(key_.get(), OSSL_PKEY_PARAM_RSA_E); }

// For RSA this is the modulus length in bytes, for example 256 for a 2048-bit key.
std::size_t RsaPrivateKey::ModulusBytes() const { return static_cast<std::size_t>(EVP_PKEY_get_size(key_.get())); }

std::optional<SecureBytes> RsaPrivateKey::OaepDecrypt(std::string_view ciphertext, std::string_view label) const
{
    const PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    auto params = OaepParams(label);
    std::size_t size = 0;
    // Only a failure to set up or to size the output is OutOfMemory. A second call that fails
    // (another key, or bytes that are not OAEP) returns nothing, after the queue is cleared.
    if (!ctx || EVP_PKEY_decrypt_init_ex(ctx.get(), params.data()) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &size, Bytes(ciphertext), ciphertext.size()) != 1)
        OutOfMemory();
    SecureBytes out(size);
    if (EVP_PKEY_decrypt(ctx.get(), out.Data(), &size, Bytes(ciphertext), ciphertext.size()) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    // out was sized to the upper bound, and Truncate zeroes the bytes past the message.
    out.Truncate(size);
    return out;
}

std::optional<SshCipher> FindSshCipher(std::string_view name)
{
    for (const auto& c : kCiphers)
        if (c.cipher.name == name)
            return c.cipher;
    return std::nullopt;
}

SecureBytes SshDecrypt(const SshCipher& cipher, const SecureBytes& keyIv, std::string_view in)
{
    const char* name = nullptr;
    // The libcrypto name is found from the cipher's name alone. The sizes checked next are those
    // of the SshCipher passed in.
    for (const auto& c : kCiphers)
        if (c.cipher.name == cipher.name)
            name = c.openssl;
    if (name == nullptr || keyIv.Size() != cipher.keySize + cipher.ivSize || in.size() % cipher.blockSize != 0)
        throw std::invalid_argument("SshDecrypt: not a cipher or not its sizes");
    EVP_CIPHER* evp = EVP_CIPHER_fetch(nullptr, name, nullptr);
    const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    SecureBytes out(in.size());
    int got = 0;
    // The key starts keyIv and the IV follows keySize bytes in. With padding off and whole blocks
    // in, one update writes every byte, which got == in.size() confirms, so no final call is made.
    const bool done = evp != nullptr && ctx &&
                      EVP_DecryptInit_ex2(ctx.get(), evp, keyIv.Data(), keyIv.Data() + cipher.keySize, nullptr) == 1 &&
                      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                      EVP_DecryptUpdate(ctx.get(), out.Data(), &got, Bytes(in), static_cast<int>(in.size())) == 1 &&
                      static_cast<std::size_t>(got) == in.size();
    // evp is not held by a smart pointer, so it is freed here, before any throw.
    EVP_CIPHER_free(evp);
    if (!done)
        OutOfMemory();
    return out;
}

} // namespace sigilo::protect
