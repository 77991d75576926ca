// Throughput of a protected document's payload (ChaCha20-Poly1305 chunks),
// against memcpy, in memory. The key derivation is held to work factor 10
// here, so that the payload is what is measured. Prints only.
#include "protect/Age.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename F>
double BestSeconds(int runs, F&& f)
{
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

volatile char g_sink;

} // namespace

int main()
{
    const std::size_t size = std::size_t{64} << 20;
    std::string plain(size, 'x');
    for (std::size_t i = 0; i < size; ++i)
        plain[i] = static_cast<char>('a' + i % 26);
    std::vector<char> copy(size);
    const double memcpySeconds = BestSeconds(5, [&] {
        std::memcpy(copy.data(), plain.data(), size);
        g_sink = copy[size / 2];
    });
    // Streamed as sigilo-cli does: pieces of 1 MiB in, chunks out.
    std::string file;
    file.reserve(size + size / 1000 + 4096);
    const double protectSeconds = BestSeconds(3, [&] {
        file.clear();
        sigilo::protect::Writer w(
            "frase", [&file](std::string_view b) { file += b; }, false, 10);
        for (std::size_t at = 0; at < size; at += 1 << 20)
            w.Write(std::string_view(plain).substr(at, 1 << 20));
        w.Finish();
    });
    std::vector<char> piece(1 << 20);
    const double unprotectSeconds = BestSeconds(3, [&] {
        std::size_t taken = 0;
        sigilo::protect::Reader r(
            [&](char* to, std::size_t n) {
                const std::size_t k = std::min(n, file.size() - taken);
                std::copy_n(file.data() + taken, k, to);
                taken += k;
                return k;
            },
            "frase");
        while (r.Read(piece.data(), piece.size()) > 0)
            g_sink = piece[0];
    });
    // Whole, as the window does (one guarded buffer for the plaintext).
    const double wholeSeconds = BestSeconds(3, [&] {
        const auto back = sigilo::protect::UnprotectBytes(file, "frase");
        g_sink = static_cast<char>(back.Data()[size / 2]);
    });
    const auto gbps = [size](double s) { return static_cast<double>(size) / 1e9 / s; };
    std::printf("64 MiB in memory, best of runs (work factor 10):\n");
    std::printf("  memcpy      %6.2f GB/s\n", gbps(memcpySeconds));
    std::printf("  protect     %6.2f GB/s (%.2f x memcpy's time)\n", gbps(protectSeconds),
                protectSeconds / memcpySeconds);
    std::printf("  unprotect   %6.2f GB/s (%.2f x memcpy's time)\n", gbps(unprotectSeconds),
                unprotectSeconds / memcpySeconds);
    std::printf("  unprotect into one guarded buffer (the window)  %6.2f GB/s\n", gbps(wholeSeconds));
    return 0;
}
