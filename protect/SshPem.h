#pragma once

#include "protect/SshKeys.h"

#include <string_view>

// The older PEM forms of private keys, read by libcrypto: PKCS#1 ("BEGIN
// RSA PRIVATE KEY", plain or encrypted with its Proc-Type and DEK-Info
// lines, as ssh-keygen -m PEM writes it) and PKCS#8 ("BEGIN PRIVATE KEY",
// "BEGIN ENCRYPTED PRIVATE KEY", as ssh-keygen -m PKCS8 writes it), for RSA
// and, in PKCS#8, Ed25519. Keys of other kinds (EC, DSA) are named as not
// supported.
namespace sigilo::protect {

[[nodiscard]] bool IsPemKey(std::string_view file);
[[nodiscard]] SshKeyInfo InspectPemKey(std::string_view file);
[[nodiscard]] SshIdentity ReadPemKey(std::string_view file, std::string_view passphrase);

} // namespace sigilo::protect
