#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sigilo::protect {

// Bytes in libsodium's guarded memory, wiped when freed: for passphrases,
// keys and plaintext in flight. Locked as LockedMemory.h says: always tried,
// and a secret's failure reported. Throws std::bad_alloc.
class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size);
    static SecureBytes Copy(std::string_view bytes);
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;
    ~SecureBytes();

    [[nodiscard]] unsigned char* Data() { return data_; }
    [[nodiscard]] const unsigned char* Data() const { return data_; }
    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] bool Empty() const { return size_ == 0; }
    [[nodiscard]] std::string_view View() const;
    // Keeps only the first size bytes (no larger than now); the rest is zeroed.
    void Truncate(std::size_t size) noexcept;
    // Zeros the bytes and forgets them.
    void Clear() noexcept;

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Overwrites memory with zeros in a way the optimiser may not drop.
void SecureErase(void* data, std::size_t size) noexcept;

// Zeros the whole buffer of s (its capacity, not only its size), then empties it.
void SecureErase(std::string& s) noexcept;

// libsodium ready for use; throws if it cannot start.
void EnsureSodium();

} // namespace sigilo::protect
