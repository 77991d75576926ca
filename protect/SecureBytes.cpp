/*
 * Keeps secrets in libsodium's guarded allocations and wipes other memory. SecureBytes starts
 * libsodium before each allocation, tries to lock the pages and frees through sodium_free. A move
 * hands the buffer over and leaves the source empty. The SecureErase overloads zero plain buffers
 * and strings.
 */
#include "protect/SecureBytes.h"

#include "protect/LockedMemory.h"

#include <sodium.h>
#include <string.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace sigilo::protect {

void SecureErase(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0)
        explicit_bzero(data, size);
}

void SecureErase(std::string& s) noexcept
{
    // Growing up to the capacity does not reallocate, and it brings bytes left over from longer
    // earlier contents into the range that is zeroed.
    s.resize(s.capacity());
    SecureErase(s.data(), s.size());
    s.clear();
}

void EnsureSodium()
{
    // A function-local static, so sodium_init runs once. A failure is remembered and every later
    // call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("no se pudo iniciar libsodium");
}

SecureBytes::SecureBytes(std::size_t size)
{
    EnsureSodium();
    // A zero size allocates nothing: Data() is null and View() is empty, and Copy must not copy
    // into it.
    if (size == 0)
        return;
    data_ = static_cast<unsigned char*>(sodium_malloc(size));
    if (!data_)
        throw std::bad_alloc();
    // Buffers of up to kSecretBytes go through LockSecret. Larger ones go through LockPages, and
    // its result is dropped.
    size_ = size;
    // libsodium has asked for the pages to be locked, without checking.
    if (size <= kSecretBytes)
        LockSecret(data_, size);
    else
        (void)LockPages(data_, size);
}

SecureBytes SecureBytes::Copy(std::string_view bytes)
{
    SecureBytes s(bytes.size());
    if (!bytes.empty())
        std::memcpy(s.data_, bytes.data(), bytes.size());
    return s;
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    if (this != &other) {
        // The old buffer is freed first. The self-move guard keeps this from freeing the buffer
        // that is about to be kept.
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecureBytes::~SecureBytes() { Clear(); }

std::string_view SecureBytes::View() const { return {reinterpret_cast<const char*>(data_), size_}; }

void SecureBytes::Truncate(std::size_t size) noexcept
{
    if (size >= size_)
        return;
    // For example, a 256-byte buffer cut to 32 gets bytes 32 to 255 zeroed. The allocation itself
    // stays until Clear.
    sodium_memzero(data_ + size, size_ - size);
    size_ = size;
}

void SecureBytes::Clear() noexcept
{
    if (data_)
        sodium_free(data_); // zeros before freeing
    data_ = nullptr;
    size_ = 0;
}

} // namespace sigilo::protect
