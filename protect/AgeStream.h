#pragma once

#include "protect/AgeIo.h"
#include "protect/AgeLimits.h"
#include "protect/ByteReader.h"
#include "protect/SecureBytes.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

// The payload (STREAM): its nonce, then the plaintext in chunks of 64 KiB,
// each sealed with ChaCha20-Poly1305, the last one marked.
namespace sigilo::protect {

inline constexpr std::size_t kStreamNonceSize = 16;

// Seals plaintext given in pieces of any size into a sink. Writes the nonce
// at once, then the sealed chunks some at a time (about a MiB), the rest at
// Finish.
class StreamSealer {
public:
    StreamSealer(const SecureBytes& fileKey, Sink out);
    void Write(std::string_view plaintext);
    // Seals the last chunk; nothing may be written after it.
    void Finish();

private:
    void SealChunk(std::string_view plaintext, bool last);

    Sink out_;
    SecureBytes key_;
    SecureBytes plain_{kChunkSize};
    std::size_t plainLen_ = 0;
    std::string sealed_;
    std::size_t sealedLen_ = 0;
    std::uint64_t counter_ = 0;
    bool finished_ = false;
};

// Opens the chunks that follow the header. Every failure throws AgeError
// (Damaged).
class StreamOpener {
public:
    // Reads the nonce at once.
    StreamOpener(const SecureBytes& fileKey, ByteReader& in);
    // Up to size plaintext bytes; 0 only at the proven end. Chunks are given
    // only once they opened; what came before a failure has been given, and
    // the failure is thrown by the call after.
    std::size_t Read(char* to, std::size_t size);
    // Reads the rest and checks every chunk's tag, decrypting nothing.
    void CheckToEnd();

private:
    std::optional<std::size_t> NextChunk(unsigned char* into);
    [[nodiscard]] bool OpenChunk(std::string_view sealed, bool last, unsigned char* into) const;

    ByteReader& in_;
    SecureBytes key_;
    SecureBytes plain_{kChunkSize};
    std::size_t plainPos_ = 0;
    std::size_t plainEnd_ = 0;
    std::uint64_t counter_ = 0;
    bool done_ = false;
    std::exception_ptr failed_;
};

} // namespace sigilo::protect
