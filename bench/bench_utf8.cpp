// The UTF-8 hint and reading on the largest document the window opens,
// beside a plain pass over the same bytes (std::count of one byte value)
// and the Windows-1252 reading.
#include "bench/BestTime.h"
#include "document/FileForm.h"
#include "document/FileShape.h"
#include "document/TextCodec.h"
#include "document/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using sigilo::bench::BestSeconds;
using sigilo::bench::MBps;

// Each timed result is stored here so the compiler cannot drop the work being measured.
volatile std::size_t g_sink;

// A file of kMaxDocumentBytes made of line over and over.
std::string Filled(const std::string& line)
{
    std::string file;
    file.reserve(sigilo::kMaxDocumentBytes);
    // Only whole copies are appended, so the file never passes kMaxDocumentBytes and no line is
    // cut in half. For example, a 10-byte line with a limit of 25 gives two copies, 20 bytes.
    while (file.size() + line.size() <= sigilo::kMaxDocumentBytes)
        file += line;
    return file;
}

// Every line into the editor's characters, as the window's Open would; out
// has room for a character per byte.
std::size_t DecodeAll(std::string_view file, sigilo::Encoding encoding, std::u16string& out)
{
    sigilo::DocumentReader reader(file);
    std::string line;
    std::size_t at = 0;
    while (reader.Next(line)) {
        // The character count is taken before decoding, so at can advance past exactly what
        // DecodeInto writes.
        const std::size_t n = sigilo::codec::LineLength(encoding, line);
        sigilo::codec::DecodeInto(encoding, line, out.data() + at);
        at += n;
        // A newline follows every line the reader returns, whatever break the file had.
        out[at++] = u'\n';
    }
    return at;
}

void Bench(const char* what, const std::string& file)
{
    const double scan = BestSeconds(3, [&] {
        // A baseline pass that touches every byte and does no decoding work.
        g_sink = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\x01'));
    });
    bool hint = false;
    const double looks = BestSeconds(3, [&] { hint = sigilo::utf8::LooksLikeUtf8(file); });
    // Shifting right by 20 turns bytes into whole MiB.
    std::printf("%-32s %4zu MiB: count %6.0f MB/s | hint %-3s %6.0f MB/s, %6.1f ms", what, file.size() >> 20,
                MBps(file.size(), scan), hint ? "yes" : "no", MBps(file.size(), looks), looks * 1e3);
    // Reading is timed only for files the hint accepts as UTF-8.
    if (hint) {
        // The extra element leaves room for the newline written after the last line read.
        std::u16string out(file.size() + 1, u'\0');
        const double shape = BestSeconds(3, [&] { g_sink = sigilo::ReadShape(file, sigilo::Encoding::Utf8).bom; });
        // Each reading runs once, and both readings reuse the same out buffer.
        const double utf8 = BestSeconds(1, [&] { g_sink = DecodeAll(file, sigilo::Encoding::Utf8, out); });
        const double cp1252 = BestSeconds(1, [&] { g_sink = DecodeAll(file, sigilo::Encoding::Windows1252, out); });
        std::printf(" | checked %6.0f MB/s | read as UTF-8 %5.0f MB/s, as Windows-1252 %5.0f MB/s",
                    MBps(file.size(), shape), MBps(file.size(), utf8), MBps(file.size(), cp1252));
    }
    std::printf("\n");
}

} // namespace

int main()
{
    Bench("Spanish, UTF-8", Filled("El a\xc3\xb1o pasado, se\xc3\xb1or Mu\xc3\xb1oz: \xc2\xbfqu\xc3\xa9 tal?\r\n"));
    Bench("Greek, UTF-8", Filled("\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 \xcf\x83\xce\xb1\xcf"
                                 "\x82 \xcf\x86\xce\xaf\xce\xbb\xce\xbf\xce\xb9\r\n"));
    Bench("Chinese and emoji, UTF-8", Filled("\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xf0\x9f\x98\x80\xf0"
                                             "\x9f\x91\x8d\n"));
    Bench("Spanish, Windows-1252", Filled("El a\xf1o pasado, se\xf1or Mu\xf1oz: \xbfqu\xe9 tal?\r\n"));
    std::string random(sigilo::kMaxDocumentBytes, '\0');
    // The fixed seed gives the same bytes on every run.
    unsigned state = 7;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        // The top byte of the state with its high bit set, so no byte is ASCII. For example, the
        // first state is 3429651764, whose top byte is 0xCC.
        c = static_cast<char>(0x80 | (state >> 24));
    }
    Bench("random bytes (enciphered)", random);
    return 0;
}
