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

StreamSealer::StreamSealer(const SecureBytes& fileKey, Sink out) : out_(std::move(out)), sealed_(kSealedChunk, '\0')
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
        if (plainLen_ == kChunkSize)
            SealChunk(false); // only now is it known not to be the last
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
    SealChunk(true);
    finished_ = true;
}

void StreamSealer::SealChunk(bool last)
{
    unsigned char nonce[kAeadNonceSize];
    ChunkNonce(counter_++, last, nonce);
    Seal(key_, nonce, plain_.View().substr(0, plainLen_), reinterpret_cast<unsigned char*>(sealed_.data()));
    out_(std::string_view(sealed_.data(), plainLen_ + kTagSize));
    SecureErase(plain_.Data(), plainLen_);
    plainLen_ = 0;
}

StreamOpener::StreamOpener(const SecureBytes& fileKey, ByteReader& in) : in_(in), chunk_(kSealedChunk)
{
    const std::string_view nonce = in_.Peek(kStreamNonceSize);
    if (nonce.size() != kStreamNonceSize)
        Fail(Problem::Damaged);
    key_ = PayloadKey(fileKey, nonce);
    in_.Skip(kStreamNonceSize);
}

std::size_t StreamOpener::Read(char* to, std::size_t size)
{
    std::size_t given = 0;
    while (given < size) {
        if (plainPos_ == plainEnd_) {
            // What this chunk held goes out before the next one is tried.
            if (given > 0 || !NextChunk())
                break;
            continue;
        }
        const std::size_t n = std::min(size - given, plainEnd_ - plainPos_);
        std::memcpy(to + given, plain_.Data() + plainPos_, n);
        plainPos_ += n;
        given += n;
    }
    return given;
}

bool StreamOpener::OpenChunk(std::size_t n, bool last, std::size_t& len)
{
    unsigned char nonce[kAeadNonceSize];
    ChunkNonce(counter_, last, nonce);
    len = n - kTagSize;
    return Open(key_, nonce, chunk_.View().substr(0, n), plain_.Data());
}

// Opens the next chunk into plain_; false once the last one was given and
// the data ended with it.
bool StreamOpener::NextChunk()
{
    if (done_) {
        if (!in_.AtEnd())
            Fail(Problem::Damaged); // data after the last chunk
        return false;
    }
    const std::size_t n = std::min(in_.Want(kSealedChunk), kSealedChunk);
    if (n < kTagSize)
        Fail(Problem::Damaged); // cut short
    std::memcpy(chunk_.Data(), in_.Peek(n).data(), n);
    in_.Skip(n);
    // A short chunk can only be the last; a full one may be either.
    bool last = n < kSealedChunk;
    std::size_t len = 0;
    if (!OpenChunk(n, last, len)) {
        if (last || !OpenChunk(n, true, len))
            Fail(Problem::Damaged);
        last = true;
    }
    if (last && len == 0 && counter_ > 0)
        Fail(Problem::Damaged); // an empty last chunk after others
    ++counter_;
    done_ = last;
    plainPos_ = 0;
    plainEnd_ = len;
    return true;
}

} // namespace sigilo::protect
