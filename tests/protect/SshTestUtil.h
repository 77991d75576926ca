#pragma once

// What the SSH key tests share: the keys ssh-keygen made and the files age
// made for them (data/ssh, see NOTE.md there), and whole age files written
// and opened through one stanza kind at a time.
#include "protect/AgeStanza.h"
#include "protect/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sigilo::protect::test {

// The passphrase of the encrypted keys in data/ssh.
inline constexpr const char* kSshPassphrase = "cigüeña ñandú 42";
// What the files age made in data/ssh hold.
inline constexpr const char* kSshPlain = "Hola desde age: cigüeña\n";

// A file of data/ssh.
[[nodiscard]] std::string SshData(const std::string& name);

// A whole age file for these recipients (one stanza each), binary or armored.
[[nodiscard]] std::string AgeFileFor(const std::vector<const Recipient*>& recipients, std::string_view plaintext,
                                     bool armor = false);
// The plaintext of an age file, opened with the first stanza this identity
// unwraps; nothing when none does. Throws AgeError as a reader does.
[[nodiscard]] std::optional<std::string> OpenAgeFile(const std::string& file, const Identity& identity);

} // namespace sigilo::protect::test
