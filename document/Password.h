#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sigilo {

class LineCipher;

// Longest password the prompt accepts, in characters (one byte each).
inline constexpr std::size_t kMaxPasswordLength = 255;

enum class PasswordStatus { Ok, TooLong, InvalidUtf8, NotInCharset };

// A short Spanish explanation of a refusal.
[[nodiscard]] std::string_view PasswordStatusText(PasswordStatus status);

// The line cipher's password: the typed text as Windows-1252 bytes, held in
// one buffer reserved once (so never reallocated and copied) and wiped when
// replaced, cleared or destroyed. Never shown, logged or written.
class PasswordKey {
public:
    PasswordKey();
    ~PasswordKey();
    PasswordKey(const PasswordKey&) = delete;
    PasswordKey& operator=(const PasswordKey&) = delete;

    // Replaces the password with typed text. On anything but Ok the key is
    // left blank. Intermediate copies are wiped.
    PasswordStatus SetFromUtf16(std::u16string_view text);
    PasswordStatus SetFromUtf8(std::string_view text);
    void Clear() noexcept;

    [[nodiscard]] bool Blank() const { return bytes_.empty(); }
    // The default set while blank; otherwise the set derived from the bytes.
    void ApplyTo(LineCipher& cipher) const;

    // For checks only: the bytes, and the buffer they live in.
    [[nodiscard]] std::string_view Bytes() const { return bytes_; }
    [[nodiscard]] const char* Buffer() const { return bytes_.data(); }

private:
    std::string bytes_;
};

} // namespace sigilo
