// A UTF-8 file's run streamed line by line, as sigilo-cli runs it, against
// the window's, which holds the document whole.
#include "document/Utf8Run.h"

#include "document/CipherRun.h"
#include "document/TextCodec.h"
#include "tests/support/DocumentSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using sigilo::Encoding;
using sigilo::RunKind;

namespace {

// Builds a string from a pointer and a length, so the embedded NUL bytes in the test data are
// kept.
std::string S(const char* s, std::size_t n) { return {s, n}; }

// The file read in pieces of at most piece bytes into a reader of chunk
// bytes, its lines through the run, and written in chunks.
class PiecesStream final : public sigilo::LineStream {
public:
    // The callback hands at most `piece` bytes per call and passes each of them to lines_.Read
    // before the reader splits them into lines. `file` is captured by reference, so it must
    // outlive the stream.
    PiecesStream(const std::string& file, std::size_t piece, std::size_t chunk)
        : lines_("doc.txt"), reader_(
                                 [this, &file, piece](char* to, std::size_t size) {
                                     // With a 10-byte file, piece 3 and 9 bytes taken, n is 1, and
                                     // at the end of the file n is 0.
                                     const std::size_t n = std::min({size, piece, file.size() - taken_});
                                     std::copy_n(file.data() + taken_, n, to);
                                     taken_ += n;
                                     lines_.Read(std::string_view(to, n));
                                     return n;
                                 },
                                 chunk),
          writer_([this](std::string_view bytes) { written.append(bytes); }, chunk)
    {
    }
    bool Next(std::string& line) override
    {
        if (!reader_.Next(line))
            return false;
        // Converts the UTF-8 line in place to cipher bytes. read_ is the 0-based line index used
        // when a refusal is reported.
        lines_.ToCipher(line, read_++);
        return true;
    }
    // Turns each cipher output line back into UTF-8 and writes it through the chunked writer.
    void Put(std::string_view line) override { lines_.FromCipher(line, put_++, writer_); }
    // Must be called after RunStream, or the last partial chunk never reaches `written`.
    void Finish() { writer_.Flush(); }

    std::string written;

private:
    // Declared before reader_ and writer_, as is taken_, so both are initialized before the reader
    // is built with callbacks that use them.
    sigilo::Utf8RunLines lines_;
    std::size_t taken_ = 0;
    sigilo::StreamDocumentReader reader_;
    sigilo::StreamDocumentWriter writer_;
    std::size_t read_ = 0;
    std::size_t put_ = 0;
};

std::string Streamed(RunKind kind, const std::string& file, std::size_t piece, std::size_t chunk)
{
    PiecesStream stream(file, piece, chunk);
    sigilo::NoProgress none;
    sigilo::RunStream(kind, sigilo::LineCipher(), stream, 0, none);
    stream.Finish();
    return stream.written;
}

} // namespace

TEST(Utf8Run, StreamedAsTheWindowRunsIt)
{
    // The cases cover an empty file, a lone BOM, BOM with CR LF, a trailing blank line, control
    // bytes and NULs, multibyte characters far into a line, and mixed line ends.
    const std::string files[] = {
        "",
        "\xef\xbb\xbf",
        std::string(sigilo::kUtf8Bom) + "a\xc3\xb1o\r\n\xe2\x82\xac uno\r\n",
        "Cig\xc3\xbc\x65\xc3\xb1\x61\nping\xc3\xbcino\n\n", // "Cigüeña"
        S("\x1b\x0c\0@\0J\0M\xc2\x81\xc3\xbf\n", 13),
        std::string(100, 'x') + "\xe2\x80\x9c" + std::string(50, 'n') + "\xc3\xa3\n",
        "a\rb\nc\r\n", // mixed ends: the first one's
    };
    for (const std::string& plain : files) {
        const std::string window = sigilo::support::RunOverText(RunKind::Encrypt, sigilo::LineCipher(), plain,
                                                                Encoding::Utf8);
        // Pieces of 1 to 5 bytes split multibyte characters and CR LF across reads, and chunks of
        // 2 and 7 are smaller than most lines.
        for (const std::size_t piece : {1u, 2u, 3u, 5u, 64u}) {
            for (const std::size_t chunk : {2u, 7u, 4096u}) {
                SCOPED_TRACE(testing::PrintToString(plain) + " " + std::to_string(piece) + " " +
                             std::to_string(chunk));
                const std::string enciphered = Streamed(RunKind::Encrypt, plain, piece, chunk);
                // ASSERT rather than EXPECT, because the decrypt run below starts from this
                // output.
                ASSERT_EQ(enciphered, window);
                const std::string back = Streamed(RunKind::Decrypt, enciphered, piece, chunk);
                EXPECT_EQ(back, sigilo::support::RunOverText(RunKind::Decrypt, sigilo::LineCipher(), window,
                                                             Encoding::Utf8));
                // The mixed-end file is saved with its first end on every line, so it does not
                // come back byte for byte.
                if (plain != "a\rb\nc\r\n") {
                    EXPECT_EQ(back, plain);
                }
            }
        }
    }
}

TEST(Utf8Run, RefusesAsTheWindowOpensAndRuns)
{
    struct Case {
        std::string file;
        std::string cause; // how it begins
    };
    const std::string far(40, 'x');
    const Case cases[] = {
        {"uno\n\xff", "no es texto UTF-8 válido: falla en el byte 5 (0xFF), línea 2, columna 1"},
        {"uno\ndos\xe2\x82", "no es texto UTF-8 válido: falla en el byte 8 (0xE2), línea 2, columna 4"},
        {"a\xe2\x90\x8a", "no se puede abrir como UTF-8: tiene «\u240a» (U+240A) en la línea 1, columna 2"},
        {"uno\n\xf0\x9f\x98\x80", "la línea 2 tiene «\U0001F600» (U+1F600) en la columna 1"},
        // A fault past what the pieces have brought yet is still found first.
        {"\xe2\x9c\x93" + far + "\xff", "no es texto UTF-8 válido: falla en el byte 44"},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {1u, 3u, 4096u}) {
            try {
                (void)Streamed(RunKind::Encrypt, c.file, piece, 4096);
                ADD_FAILURE() << "ran " << testing::PrintToString(c.file);
            } catch (const sigilo::Failure& e) {
                EXPECT_EQ(e.File(), "doc.txt");
                // rfind from 0 checks that the cause begins with the expected text, so any detail
                // after it may differ.
                EXPECT_EQ(e.Cause().rfind(c.cause, 0), 0u) << e.Cause();
            }
        }
        // The window says the same on opening, or on running.
        try {
            (void)sigilo::support::RunOverText(RunKind::Encrypt, sigilo::LineCipher(), c.file, Encoding::Utf8);
            ADD_FAILURE() << "ran " << testing::PrintToString(c.file);
        } catch (const sigilo::Failure& e) {
            EXPECT_EQ(e.Cause().rfind(c.cause, 0), 0u) << e.Cause();
        }
    }
}
