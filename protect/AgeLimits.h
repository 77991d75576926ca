#pragma once

#include <cstddef>

// The limits of protected documents, for the library and every front end.
namespace sigilo::protect {

inline constexpr int kDefaultWorkFactor = 18; // scrypt's log2(N) when writing
inline constexpr int kMaxWorkFactor = 22;     // the most a reader accepts
inline constexpr int kMinWorkFactor = 10;     // the least a writer accepts
// The longest passphrase, in UTF-8 bytes, that Sigilo's programs take.
inline constexpr std::size_t kMaxPassphraseBytes = 4096;
// The payload's chunk of plaintext.
inline constexpr std::size_t kChunkSize = std::size_t{64} << 10;
// The longest header a reader takes (its lines, up to the MAC).
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
// How much of a file's start is enough to tell whether it is protected: the
// longest header, armored (64 letters and CR LF for every 48 bytes), with
// white space (up to 1024 lines of CR LF) and the BEGIN line before it.
inline constexpr std::size_t kProtectionHeadBytes = (kMaxHeaderBytes / 48 + 1) * 66 + 2048 + 64;

} // namespace sigilo::protect
