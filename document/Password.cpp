/*
 * Turns a typed password, given as UTF-16 or UTF-8, into Windows-1252 bytes held in a single
 * buffer reserved up front. A character outside that charset, malformed UTF-8, or more than
 * kMaxPasswordLength characters is refused, and any refusal wipes the key back to blank. ApplyTo
 * then either derives the line cipher's shifts from those bytes or, while blank, gives the cipher
 * its default set.
 */
#include "document/Password.h"

#include "cipher/LineCipher.h"
#include "document/TextCodec.h"
#include "protect/SecureBytes.h"

#include <cstdint>

namespace sigilo {
namespace {

// Appends one character's byte, unless it has none or the password is full.
PasswordStatus Append(char32_t ch, std::string& bytes)
{
    // Cp1252Byte maps controls to themselves, not to the editor's pictures, so a typed tab or
    // newline keeps its own byte.
    const auto b = codec::Cp1252Byte(ch);
    if (!b)
        return PasswordStatus::NotInCharset;
    // The charset is checked before the length, so with 255 bytes already held, 'a' gives TooLong
    // but an unmapped character gives NotInCharset.
    if (bytes.size() >= kMaxPasswordLength)
        return PasswordStatus::TooLong;
    bytes.push_back(static_cast<char>(*b));
    return PasswordStatus::Ok;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns false on a
// malformed, overlong or surrogate sequence.
bool NextUtf8(std::string_view text, std::size_t& i, char32_t& ch)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ch = lead;
        ++i;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        ch = lead & 0x1Fu;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        ch = lead & 0x0Fu;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        ch = lead & 0x07u;
        min = 0x10000;
    } else {
        return false;
    }
    // The lead byte needs extra more bytes after it; a two-byte lead as the last byte gives size -
    // i == 1 <= 1 and is refused.
    if (text.size() - i <= extra)
        return false;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return false;
        ch = (ch << 6) | (c & 0x3Fu);
    }
    // Rejects overlong forms: C0 80 decodes to 0, which is below min 0x80.
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return false;
    // i moves only on success; on failure the caller's loop stops because status is no longer Ok.
    i += extra + 1;
    return true;
}

} // namespace

// Appending stops at kMaxPasswordLength, so reserving one more means push_back never reallocates.
PasswordKey::PasswordKey() { bytes_.reserve(kMaxPasswordLength + 1); }

PasswordKey::~PasswordKey() { protect::SecureErase(bytes_); }

void PasswordKey::Clear() noexcept
{
    // Zeros the whole reserved buffer and keeps it, so it is reused in place.
    protect::SecureErase(bytes_);
}

PasswordStatus PasswordKey::SetFromUtf16(std::u16string_view text)
{
    // Wipes the old password first, so it is never mixed with the new bytes.
    Clear();
    for (const char16_t ch : text) {
        // A surrogate pair is never Windows-1252; one check refuses it.
        const PasswordStatus s = Append(ch, bytes_);
        if (s != PasswordStatus::Ok) {
            Clear();
            return s;
        }
    }
    return PasswordStatus::Ok;
}

PasswordStatus PasswordKey::SetFromUtf8(std::string_view text)
{
    Clear();
    PasswordStatus status = PasswordStatus::Ok;
    for (std::size_t i = 0; i < text.size() && status == PasswordStatus::Ok;) {
        char32_t ch = 0;
        status = NextUtf8(text, i, ch) ? Append(ch, bytes_) : PasswordStatus::InvalidUtf8;
        // Wipes the decoded code point on every pass, whatever the status.
        protect::SecureErase(&ch, sizeof ch);
    }
    if (status != PasswordStatus::Ok)
        Clear();
    return status;
}

void PasswordKey::ApplyTo(LineCipher& cipher) const
{
    // A blank key falls back to the default parameters instead of deriving from nothing.
    if (Blank()) {
        cipher.SetDefaultParams();
        return;
    }
    cipher.DeriveParityShifts(bytes_);
    cipher.DeriveLineShifts(bytes_);
}

std::string_view PasswordStatusText(PasswordStatus status)
{
    switch (status) {
    case PasswordStatus::Ok: return "";
    case PasswordStatus::TooLong: return "la contraseña tiene más de 255 caracteres";
    case PasswordStatus::InvalidUtf8: return "la contraseña no es texto UTF-8 válido";
    case PasswordStatus::NotInCharset: return "la contraseña tiene un carácter que no existe en Windows-1252";
    }
    return "";
}

} // namespace sigilo
