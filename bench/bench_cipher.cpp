// Throughput of the line cipher and of the file form, against memcpy.
#include "bench/BestTime.h"
#include "cipher/LineCipher.h"
#include "document/FileForm.h"
#include "tests/support/DocumentSupport.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using sigilo::bench::BestSeconds;
using sigilo::bench::MBps;

// 64 MiB in all; MakeLines cuts it into whole lines, so 80-byte lines give 838860 of them and the
// last few bytes are left out.
constexpr std::size_t kTotal = std::size_t{64} << 20;

std::vector<std::string> MakeLines(std::size_t lineLength)
{
    // A fixed seed, so every run ciphers the same printable ASCII bytes.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> printable(32, 126);
    std::vector<std::string> lines(kTotal / lineLength, std::string(lineLength, ' '));
    for (auto& l : lines)
        for (char& c : l)
            c = static_cast<char>(printable(rng));
    return lines;
}

// Each timed loop stores a byte of its result here so that the compiler cannot drop the work as
// unused.
volatile unsigned char g_sink;

void CipherBench(std::size_t lineLength)
{
    const auto lines = MakeLines(lineLength);
    std::vector<char> src(kTotal, 'a');
    std::vector<char> dst(kTotal);
    // The same total copied in pieces of lineLength is the baseline that each cipher figure is set
    // against.
    const double copy = BestSeconds(5, [&] {
        // Line by line, as the cipher goes.
        for (std::size_t off = 0; off + lineLength <= kTotal; off += lineLength)
            std::memcpy(dst.data() + off, src.data() + off, lineLength);
        g_sink = static_cast<unsigned char>(dst[kTotal / 2]);
    });
    const sigilo::LineCipher cipher;
    const double encrypt = BestSeconds(5, [&] {
        // Each line goes with its index, and decrypting passes the same index back.
        for (std::size_t i = 0; i < lines.size(); ++i)
            g_sink = static_cast<unsigned char>(cipher.EncryptLine(lines[i], i)[0]);
    });
    // The ciphertext is made outside the timing, so that the decrypt figure holds decryption
    // alone.
    std::vector<std::string> enc(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        enc[i] = cipher.EncryptLine(lines[i], i);
    const double decrypt = BestSeconds(5, [&] {
        for (std::size_t i = 0; i < enc.size(); ++i)
            g_sink = static_cast<unsigned char>(cipher.DecryptLine(enc[i], i)[0]);
    });
    // In place, as sigilo-cli runs it: each line enciphered and deciphered
    // again, in its own buffer.
    auto work = lines;
    const double inPlace = BestSeconds(5, [&] {
        // Deciphering right after enciphering leaves work as it was, so each of the five runs
        // starts from the plain lines.
        for (std::size_t i = 0; i < work.size(); ++i) {
            cipher.EncryptInPlace(work[i], i);
            cipher.DecryptInPlace(work[i], i);
        }
        g_sink = static_cast<unsigned char>(work[work.size() / 2][0]);
    });
    // Only whole lines count; the in place figure uses twice this because every byte passes
    // through the cipher twice.
    const std::size_t bytes = lines.size() * lineLength;
    // The ratios are memcpy's time over the cipher's, so 0.25 means a quarter of memcpy's speed.
    std::printf("lines of %6zu bytes: memcpy %8.0f MB/s  encrypt %8.0f MB/s (%.2f of memcpy)  "
                "decrypt %8.0f MB/s (%.2f of memcpy)  in place, both ways %8.0f MB/s each\n",
                lineLength, MBps(bytes, copy), MBps(bytes, encrypt), copy / encrypt, MBps(bytes, decrypt),
                copy / decrypt, MBps(2 * bytes, inPlace));
}

void FileFormBench()
{
    // Ordinary enciphered text: some lines hold bytes that need escaping.
    const sigilo::LineCipher cipher;
    auto lines = MakeLines(60);
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = cipher.EncryptLine(lines[i], i);
    std::string file;
    const double write = BestSeconds(5, [&] { file = sigilo::support::SerializeDocument(lines); });
    std::vector<std::string> parsed;
    const double read = BestSeconds(5, [&] { parsed = sigilo::support::ParseDocument(file); });
    // Parsing must give back exactly the enciphered lines that were serialized.
    if (parsed != lines)
        std::printf("file form round trip FAILED\n");
    // In pieces, as sigilo-cli writes it.
    std::size_t written = 0;
    const double pieces = BestSeconds(5, [&] {
        written = 0;
        // The writer hands its output to this callback piece by piece, and only the sizes are
        // added up.
        sigilo::StreamDocumentWriter writer([&](std::string_view piece) { written += piece.size(); });
        for (const auto& l : lines)
            writer.AddLine(l);
        writer.Flush();
    });
    // The pieces must add up to as many bytes as SerializeDocument gives for the same lines.
    if (written != file.size())
        std::printf("file form in pieces FAILED\n");
    std::printf("file form on %zu MB: write %8.0f MB/s  in pieces %8.0f MB/s  read %8.0f MB/s\n", file.size() >> 20,
                MBps(file.size(), write), MBps(file.size(), pieces), MBps(file.size(), read));
}

} // namespace

int main()
{
    // Measure the cipher, not glibc handing freed 64 KiB blocks back to the
    // kernel and faulting them in again on the next line.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // Short lines first, then 64 KiB lines, 1024 of them.
    CipherBench(80);
    CipherBench(std::size_t{64} * 1024);
    FileFormBench();
    return 0;
}
