#pragma once

#include "protect/SecureBytes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

// The calls into OpenSSL's libcrypto that SSH keys need, and nothing else:
// RSA keys with RSA-OAEP (SHA-256, MGF1 over SHA-256), and the AES modes
// that encrypted OpenSSH keys use. RSA private parts are held in libcrypto's
// secure heap (locked, wiped when freed), started here at first use.
namespace sigilo::protect {

class RsaPublicKey {
public:
    // Big-endian magnitudes (as SshPublicKey has them).
    RsaPublicKey(std::string_view exponent, std::string_view modulus);
    // The ciphertext: as long as the modulus.
    [[nodiscard]] std::string OaepEncrypt(const SecureBytes& message, std::string_view label) const;

private:
    std::shared_ptr<evp_pkey_st> key_;
};

class RsaPrivateKey {
public:
    // The parts, big-endian magnitudes, as OpenSSH keeps them. Throws
    // KeyError (SshDamaged) when they are not one key.
    [[nodiscard]] static RsaPrivateKey FromParts(std::string_view modulus, std::string_view exponent,
                                                 const SecureBytes& d, const SecureBytes& iqmp, const SecureBytes& p,
                                                 const SecureBytes& q);
    // A key libcrypto read (SshPem), owned from now on. Throws KeyError when
    // it is not RSA.
    [[nodiscard]] static RsaPrivateKey Adopt(evp_pkey_st* key);

    // Big-endian magnitudes.
    [[nodiscard]] std::string Modulus() const;
    [[nodiscard]] std::string Exponent() const;
    [[nodiscard]] std::size_t ModulusBytes() const;
    // The message, or nothing when OAEP does not open (another key, or
    // garbage). ciphertext: ModulusBytes() long.
    [[nodiscard]] std::optional<SecureBytes> OaepDecrypt(std::string_view ciphertext, std::string_view label) const;

private:
    explicit RsaPrivateKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> key_; // shared by copies; never changed
};

// The ciphers of encrypted OpenSSH keys that Sigilo reads: its key and IV
// sizes and its block; nothing for any other name.
struct SshCipher {
    std::string_view name;
    std::size_t keySize;
    std::size_t ivSize;
    std::size_t blockSize;
};
[[nodiscard]] std::optional<SshCipher> FindSshCipher(std::string_view name);
// Decrypts in with keyIv (the key, then the IV) into guarded memory.
// in: a whole number of blocks.
[[nodiscard]] SecureBytes SshDecrypt(const SshCipher& cipher, const SecureBytes& keyIv, std::string_view in);

// libcrypto's secure heap started (once); whether it could be.
bool EnsureSecureHeap();

} // namespace sigilo::protect
