#pragma once

#include "cli/Descriptor.h"
#include "document/Password.h"
#include "protect/SecureBytes.h"

#include <optional>
#include <string>

namespace sigilo::cli {

// Where a password or passphrase comes from: the file given, or standard
// input. Refuses a source that is the same file as the input (inputFd), so a
// secret can never be read from the text itself, and a closed standard
// input; what names the secret in messages. A named pipe nobody has written
// to yet is waited on, said on noticeFd if it is a terminal. Throws Failure.
struct SecretSource {
    Fd own;
    int fd = -1;
    std::string name;
};
SecretSource OpenSecretSource(const std::optional<std::string>& file, int stdinFd, int inputFd, std::string_view what,
                              int noticeFd);

// Reads the first line of fd (UTF-8, without its line break) into key,
// wiping every copy of the raw text. On a terminal it first prompts on
// promptFd and keeps echo off while the password is typed. Throws Failure.
void ReadPassword(int fd, const std::string& name, int promptFd, PasswordKey& key);

// The first line of fd as it is, for a protected document's passphrase, in
// guarded memory. On a terminal it prompts (prompt), and asks twice when
// confirm is set. Throws Failure, also for an empty passphrase.
protect::SecureBytes ReadPassphrase(int fd, const std::string& name, int promptFd, bool confirm,
                                    std::string_view prompt = "Frase de paso: ");

} // namespace sigilo::cli
