#pragma once

#include "Password.h"

#include <string>

namespace sigilo::cli {

// Reads the first line of fd (UTF-8, without its line break) into key,
// wiping every copy of the raw text. On a terminal it first prompts on
// promptFd and keeps echo off while the password is typed. Throws Failure.
void ReadPassword(int fd, const std::string& name, int promptFd, PasswordKey& key);

} // namespace sigilo::cli
