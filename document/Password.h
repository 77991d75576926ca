#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sigilo {

// Longest password the prompt accepts, in characters (one byte each).
inline constexpr std::size_t kMaxPasswordLength = 255;

// Shown when an empty password is entered.
inline constexpr std::string_view kBlankPasswordCaption = "Aviso de contraseña";
inline constexpr std::string_view kBlankPasswordText =
    "Introdujo una contraseña en blanco. Esto no tendrá efecto sobre el encriptado por defecto";

enum class PasswordStatus { Ok, TooLong, InvalidUtf8, NotInCharset };

// Turns typed text into the password's Windows-1252 bytes. On anything but
// Ok, bytes is left empty. Intermediate copies are wiped.
PasswordStatus PasswordFromUtf16(std::u16string_view text, std::string& bytes);
PasswordStatus PasswordFromUtf8(std::string_view text, std::string& bytes);

// A short Spanish explanation of a refusal.
std::string_view PasswordStatusText(PasswordStatus status);

} // namespace sigilo
