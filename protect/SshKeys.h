#pragma once

#include "protect/AgeStanza.h"
#include "protect/SecureBytes.h"
#include "protect/SshEd25519Stanza.h"
#include "protect/SshPublicKey.h"
#include "protect/SshRsaStanza.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// SSH keys as recipients and identities, as people hold them: a public
// key's line (a .pub file, an authorized_keys line) and a private key's
// file (OpenSSH's own form, plain or encrypted with a passphrase; for RSA
// also the older PEM forms). Ed25519 and RSA of 2048 bits and more; other
// kinds (ECDSA, security keys, certificates) are named as not supported.
//
// For the age front and AgeKeys (not wired yet): an SshRecipient is a
// Recipient (Get()), an SshIdentity an Identity (Get()). The front can take
// both kinds beside X25519 as
//   using AnyRecipient = std::variant<X25519Recipient, SshRecipient>;
//   using AnyIdentity = std::variant<X25519Identity, SshIdentity>;
//   Writer(const std::vector<AnyRecipient>&, Sink, bool armor);
//   Reader(Source, const std::vector<AnyIdentity>&);
// each turned into the base pointers its header code already takes; and
// AgeKeys' line and file readers send a line whose first word IsSshKeyType
// to SshRecipient::FromLine, and a file that LooksLikeSshPrivateKey to
// InspectSshPrivateKey (encrypted: ask for the passphrase) and then
// SshIdentity::Read.
// Failures throw KeyError (a key that cannot be used) or, for a wrong
// passphrase, AgeError (WrongPassphrase), as for protected age identity
// files.
namespace sigilo::protect {

class SshRecipient {
public:
    // One line: "[options] ssh-ed25519|ssh-rsa BASE64 [comment]".
    [[nodiscard]] static SshRecipient FromLine(std::string_view line);
    SshRecipient(SshPublicKey key, std::string comment);

    [[nodiscard]] const Recipient& Get() const;
    [[nodiscard]] const SshPublicKey& Key() const;
    [[nodiscard]] const std::string& Comment() const { return comment_; }
    // The line again: "type BASE64", and " comment" when there is one.
    [[nodiscard]] std::string Text() const;
    // Same key (whatever the comments).
    bool operator==(const SshRecipient& other) const { return Key() == other.Key(); }

private:
    std::variant<SshEd25519Recipient, SshRsaRecipient> kind_;
    std::string comment_;
};

// What a private key file shows before any passphrase.
struct SshKeyInfo {
    bool encrypted = false;
    // The public key, where the file has it in the clear (OpenSSH's form,
    // and the PEM forms when not encrypted).
    std::optional<SshPublicKey> publicKey;
};

// True when the bytes start (after white space) as a private key file
// that is SSH's or OpenSSL's PEM: "-----BEGIN ... PRIVATE KEY-----".
[[nodiscard]] bool LooksLikeSshPrivateKey(std::string_view file);

// Reads what a private key file shows unopened. Throws KeyError for a kind
// Sigilo does not read, or a damaged file, before anyone asks for a
// passphrase.
[[nodiscard]] SshKeyInfo InspectSshPrivateKey(std::string_view file);

class SshIdentity {
public:
    // A private key file's bytes; passphrase opens an encrypted one (AgeError
    // WrongPassphrase when it does not) and is not used otherwise.
    [[nodiscard]] static SshIdentity Read(std::string_view file, std::string_view passphrase = {});
    SshIdentity(SshEd25519Identity identity, std::string comment);
    SshIdentity(SshRsaIdentity identity, std::string comment);

    [[nodiscard]] const Identity& Get() const;
    // Its public key, with the file's comment: what "recipient" prints.
    [[nodiscard]] const SshRecipient& Recipient() const { return recipient_; }

private:
    std::variant<SshEd25519Identity, SshRsaIdentity> kind_;
    SshRecipient recipient_;
};

} // namespace sigilo::protect
