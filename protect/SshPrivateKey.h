#pragma once

#include "protect/SshKeys.h"

#include <string_view>

// OpenSSH's own private key file ("-----BEGIN OPENSSH PRIVATE KEY-----"):
// one key, plain or encrypted (bcrypt_pbkdf, then aes256-ctr as ssh-keygen
// -N does, or aes256-cbc). Read whole: the check numbers, the padding, and
// the private key agreeing with the public one the file shows.
namespace sigilo::protect {

// The most bcrypt rounds a reader does (ssh-keygen writes 16 by default,
// milliseconds each): more is refused as not supported.
inline constexpr unsigned kMaxBcryptRounds = 4096;

[[nodiscard]] bool IsOpenSshKey(std::string_view file);
[[nodiscard]] SshKeyInfo InspectOpenSshKey(std::string_view file);
[[nodiscard]] SshIdentity ReadOpenSshKey(std::string_view file, std::string_view passphrase);

} // namespace sigilo::protect
