/*
 * Drives the cipher over a document's lines. RunDocument reads, ciphers and writes each line of a
 * LineStore by index, then commits once. RunStream takes lines one by one from a LineStream and
 * gives each back changed. Both tell the view only when the rounded per-cent changes.
 */
#include "document/CipherRun.h"

namespace sigilo {

namespace {

// num / den rounded to the nearest integer, an exact half to the even one.
template <typename T>
T RoundHalfEven(T num, T den)
{
    T q = num / den;
    // For example, 5 / 2 has q = 2 and twiceRem = 2 = den, and 2 is even, so the result is 2. 7 /
    // 2 gives q = 3, which is odd, so the result is 4.
    const T twiceRem = (num % den) * 2;
    if (twiceRem > den || (twiceRem == den && q % 2 == 1))
        ++q;
    return q;
}

} // namespace

int ProgressPosition(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    // At or below this bound, done * 100 fits in 64 bits.
    if (done <= UINT64_MAX / 200) // the usual case, without 128-bit division
        return static_cast<int>(RoundHalfEven<std::uint64_t>(done * 100, total));
    return static_cast<int>(RoundHalfEven<unsigned __int128>(static_cast<unsigned __int128>(done) * 100, total));
}

void RunDocument(RunKind kind, const LineCipher& cipher, LineStore& store, ProgressView& view)
{
    const std::size_t n = store.LineCount();
    int shown = -1;
    std::string out; // one buffer for every line
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view line = store.ReadLine(i);
        if (kind == RunKind::Encrypt)
            cipher.EncryptLine(line, i, out);
        else
            cipher.DecryptLine(line, i, out);
        store.WriteLine(i, out);
        // Per-cent uses i rather than i + 1. For example, with n = 4 it shows 0, 25, 50 and 75.
        const int percent = ProgressPosition(i, n);
        if (percent != shown) {
            shown = percent;
            view.Show(percent);
        }
    }
    // An empty document is never committed.
    if (n > 0)
        store.Commit();
}

void RunStream(RunKind kind, const LineCipher& cipher, LineStream& lines, std::size_t total, ProgressView& view)
{
    int shown = -1;
    std::string line;
    for (std::size_t i = 0; lines.Next(line); ++i) {
        if (kind == RunKind::Encrypt)
            cipher.EncryptInPlace(line, i);
        else
            cipher.DecryptInPlace(line, i);
        lines.Put(line);
        // Lines past total, such as the empty one after a final break, leave the view as it was.
        if (i < total) {
            const int percent = ProgressPosition(i, total);
            if (percent != shown) {
                shown = percent;
                view.Show(percent);
            }
        }
    }
}

} // namespace sigilo
