#pragma once

#include "protect/SecureBytes.h"

#include <string>
#include <string_view>
#include <utility>

namespace sigilo::ui {

// Bytes in an ordinary string, for a document's text in the file form:
// wiped, the whole buffer, however they go out of scope, and nothing of
// them left behind where they are taken or moved from.
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(std::string&& bytes) noexcept : bytes_(std::move(bytes)) { protect::SecureErase(bytes); }
    WipedBytes(WipedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { protect::SecureErase(other.bytes_); }
    WipedBytes& operator=(WipedBytes&& other) noexcept
    {
        if (this != &other) {
            protect::SecureErase(bytes_);
            bytes_ = std::move(other.bytes_);
            protect::SecureErase(other.bytes_);
        }
        return *this;
    }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { protect::SecureErase(bytes_); }

    [[nodiscard]] std::string_view View() const { return bytes_; }

private:
    std::string bytes_;
};

} // namespace sigilo::ui
