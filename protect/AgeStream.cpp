#include "protect/AgeStream.h"

#include "protect/AgeCrypto.h"
#include "protect/AgeError.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sigilo::protect {
namespace {

constexpr std::size_t kSealedChunk = kChunkSize + kTagSize;
// Chunks sealed before they go to the sink, and read from the source at a
// time: a MiB, so that a write or read is not made for every 64 KiB.
constexpr std::size_t kBatchChunks = 16;

// 11 bytes of big-endian counter, then 1 for the last chunk.
void ChunkNonce(std::uint64_t counter, bool last, unsigned char (&nonce)[kAeadNonceSize])
{
    std::memset(nonce, 0, sizeof nonce);
    for (int i = 0; i < 8; ++i)
        nonce[10 - i] = static_cast<unsigned char>(counter >> (8 * i));
    nonce[11] = last ? 1 : 0;
}

SecureBytes PayloadKey(const SecureBytes& fileKey, std::string_view nonce)
{
    return Hkdf(fileKey.View(), nonce, "payload");
}

} // namespace

StreamSealer::StreamSealer(const SecureBytes& fileKey, Sink out)
    : out_(std::move(out)), sealed_(kBatchChunks * kSealedChunk, '\0')
{
    std::string nonce(kStreamNonceSize, '\0');
    RandomBytes(reinterpret_cast<unsigned char*>(nonce.data()), nonce.size());
    key_ = PayloadKey(fileKey, nonce);
    out_(nonce);
}

void StreamSealer::Write(std::string_view plaintext)
{
    if (finished_)
        throw std::logic_error("written after Finish");
    while (!plaintext.empty()) {
        if (plainLen_ == kChunkSize) {
            SealChunk(plain_.View(), false); // only now is it known not to be the last
            SecureErase(plain_.Data(), plainLen_);
            plainLen_ = 0;
        }
        if (plainLen_ == 0 && plaintext.size() > kChunkSize) {
            // A whole chunk with more after it: sealed where it is.
            SealChunk(plaintext.substr(0, kChunkSize), false);
            plaintext.remove_prefix(kChunkSize);
            continue;
        }
        const std::size_t n = std::min(plaintext.size(), kChunkSize - plainLen_);
        std::memcpy(plain_.Data() + plainLen_, plaintext.data(), n);
        plainLen_ += n;
        plaintext.remove_prefix(n);
    }
}

void StreamSealer::Finish()
{
    if (finished_)
        return;
    SealChunk(plain_.View().substr(0, plainLen_), true);
    SecureErase(plain_.Data(), plainLen_);
    plainLen_ = 0;
    out_(std::string_view(sealed_.data(), sealedLen_));
    sealedLen_ = 0;
    finished_ = true;
}

void StreamSealer::SealChunk(std::string_view plaintext, bool last)
{
    if (sealedLen_ + kSealedChunk > sealed_.size()) {
        out_(std::string_view(sealed_.data(), sealedLen_));
        sealedLen_ = 0;
    }
    unsigned char nonce[kAeadNonceSize];
    ChunkNonce(counter_++, last, nonce);
    Seal(key_, nonce, plaintext, reinterpret_cast<unsigned char*>(sealed_.data()) + sealedLen_);
    sealedLen_ += plaintext.size() + kTagSize;
}

StreamOpener::StreamOpener(const SecureBytes& fileKey, ByteReader& in) : in_(in)
{
    const std::string_view nonce = in_.Peek(kStreamNonceSize);
    if (nonce.size() != kStreamNonceSize)
        Fail(Problem::Damaged);
    key_ = PayloadKey(fileKey, nonce);
    in_.Skip(kStreamNonceSize);
}

std::size_t StreamOpener::Read(char* to, std::size_t size)
{
    if (failed_)
        std::rethrow_exception(std::exchange(failed_, nullptr));
    std::size_t given = 0;
    while (given < size) {
        if (plainPos_ < plainEnd_) {
            const std::size_t n = std::min(size - given, plainEnd_ - plainPos_);
            std::memcpy(to + given, plain_.Data() + plainPos_, n);
            plainPos_ += n;
            given += n;
            continue;
        }
        // A whole chunk opens straight into to where it fits.
        auto* into = size - given >= kChunkSize ? reinterpret_cast<unsigned char*>(to + given) : plain_.Data();
        std::optional<std::size_t> len;
        try {
            len = NextChunk(into);
        } catch (...) {
            if (given == 0)
                throw;
            failed_ = std::current_exception(); // what opened goes out first
            break;
        }
        if (!len)
            break;
        if (into == plain_.Data()) {
            plainPos_ = 0;
            plainEnd_ = *len;
        } else {
            given += *len;
        }
    }
    return given;
}

void StreamOpener::CheckToEnd()
{
    if (failed_)
        std::rethrow_exception(std::exchange(failed_, nullptr));
    plainPos_ = plainEnd_ = 0;
    while (NextChunk(nullptr)) {
    }
}

bool StreamOpener::OpenChunk(std::string_view sealed, bool last, unsigned char* into) const
{
    unsigned char nonce[kAeadNonceSize];
    ChunkNonce(counter_, last, nonce);
    return into ? Open(key_, nonce, sealed, into) : Authentic(key_, nonce, sealed);
}

// Opens the next chunk into into (room for a chunk), or only checks it when
// into is null. Its plaintext's length; nothing once the last one was given
// and the data ended with it.
std::optional<std::size_t> StreamOpener::NextChunk(unsigned char* into)
{
    if (done_) {
        if (!in_.AtEnd())
            Fail(Problem::Damaged); // data after the last chunk
        return std::nullopt;
    }
    if (in_.Want(0) < kSealedChunk)
        in_.Want(kBatchChunks * kSealedChunk);
    const std::size_t n = std::min(in_.Want(kSealedChunk), kSealedChunk);
    if (n < kTagSize)
        Fail(Problem::Damaged); // cut short
    const std::string_view sealed = in_.Peek(n);
    // A short chunk can only be the last; a full one may be either.
    bool last = n < kSealedChunk;
    if (!OpenChunk(sealed, last, into)) {
        if (last || !OpenChunk(sealed, true, into))
            Fail(Problem::Damaged);
        last = true;
    }
    in_.Skip(n);
    const std::size_t len = n - kTagSize;
    if (last && len == 0 && counter_ > 0)
        Fail(Problem::Damaged); // an empty last chunk after others
    ++counter_;
    done_ = last;
    return len;
}

} // namespace sigilo::protect
