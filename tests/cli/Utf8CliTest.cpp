// sigilo-cli encrypt and decrypt --utf8: UTF-8 files read and written as the
// window reads and writes a UTF-8 document.
#include "cli/Args.h"
#include "cli/Input.h"
#include "cli/Output.h"
#include "cli/StreamStore.h"
#include "document/FileShape.h"
#include "tests/cli/CliTestUtil.h"
#include "tests/support/DocumentSupport.h"

#include <string>
#include <vector>

using sigilo::Encoding;

namespace {

// Fixture with nothing of its own; Run, Path, WriteFile, ReadFile and Files all come from CliTest.
class Utf8Cli : public CliTest {};

// Every ASCII byte but the breaks: enciphered on lines of three phases,
// some become 0, LF and CR.
std::string Ascii()
{
    // Holds the 124 bytes from 1 to 0x7e other than LF and CR. Byte 0 is left out because the loop
    // starts at 1.
    std::string all;
    // The loop stops before 0x7f, so b never steps past the largest value a signed char can hold.
    for (char b = 1; b < 0x7f; ++b)
        if (b != '\n' && b != '\r')
            all.push_back(b);
    return all;
}

// Spanish text, Windows-1252's own characters among it, a tab, control
// bytes.
const std::string kPlain = "El a\xc3\xb1o pasado, se\xc3\xb1or Mu\xc3\xb1oz: \xc2\xbfqu\xc3\xa9 tal?\r\n"
                           "\xe2\x80\x9c" "Cig\xc3\xbc" "e\xc3\xb1" "a\xe2\x80\x9d \xe2\x80\x94 3 \xe2\x82\xac\tfin\x1b\r\n"
                           "\r\n" + Ascii() + "\r\n" + Ascii() + "\r\n" + Ascii() + "\r\n";

// The same text as a Windows-1252 file, and the other way round, through
// the window's lines.
std::string InEncoding(const std::string& file, Encoding from, Encoding to)
{
    // Decodes the file's bytes into lines in `from`, changes only the shape's encoding, and saves
    // again, so the bytes come out in `to`.
    auto d = sigilo::support::OpenText(file, from);
    d.shape = d.shape.SavedAs(to);
    return sigilo::support::SaveText(d);
}

// The same bytes go in through --password-file and through --password-stdin. The decrypt step can
// only restore kPlain if both ways yield the same key.
const std::string kKey = "Cig\xc3\xbc" "e\xc3\xb1" "a\n"; // "Cigüeña", UTF-8

} // namespace

TEST_F(Utf8Cli, EnciphersTheSameCharactersAsWindows1252)
{
    // Here the two-byte sequence after "a" in the UTF-8 text becomes a single byte. The assertion
    // finds it at offset 3, just after the three bytes "El ".
    const std::string cp1252 = InEncoding(kPlain, Encoding::Utf8, Encoding::Windows1252);
    ASSERT_EQ(cp1252.find("a\xf1o"), 3u) << "the text in Windows-1252";
    WriteFile(Path("utf8.txt"), kPlain);
    WriteFile(Path("cp1252.txt"), cp1252);
    WriteFile(Path("clave"), kKey);
    // Reads the UTF-8 file with --utf8 and must write nothing to stderr.
    const auto a = Run({"encrypt", "--password-file", Path("clave"), "--utf8", Path("utf8.txt"), Path("a")});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err, "");
    // Reads the converted copy without --utf8, which is the Windows-1252 reading.
    const auto b = Run({"encrypt", "--password-file", Path("clave"), Path("cp1252.txt"), Path("b")});
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string enciphered = ReadFile(Path("a"));
    EXPECT_NE(enciphered, kPlain);
    // Character for character: the Windows-1252 file's, re-encoded.
    EXPECT_EQ(enciphered, InEncoding(ReadFile(Path("b")), Encoding::Windows1252, Encoding::Utf8));
    // Its 0, LF and CR escaped as ever.
    for (const char* escape : {"@", "J", "M"})
        EXPECT_NE(enciphered.find(std::string(1, '\0') + escape), std::string::npos) << escape;

    // The key comes on stdin and the output "-" is stdout. The result must match kPlain byte for
    // byte, CR LF ends included.
    const auto back = Run({"decrypt", "--password-stdin", "--utf8", Path("a"), "-"}, kKey);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, kPlain);
}

TEST_F(Utf8Cli, KeepsTheBomAndTheLineEnds)
{
    // Covers a BOM with LF ends and a blank last line, a bare BOM, an empty file, text without a
    // final break, CR LF ends and LF ends.
    const std::string files[] = {
        std::string(sigilo::kUtf8Bom) + "a\xc3\xb1o\nuno\n\n",
        "\xef\xbb\xbf",
        "",
        "sin salto \xc3\xb1",
        "uno\r\ndos\r\n",
        "Ol\xc3\xa9\n",
    };
    for (const auto& plain : files) {
        WriteFile(Path("in"), plain);
        // No password option is given here or for the decrypt below, and both runs must still exit
        // with 0.
        ASSERT_EQ(Run({"encrypt", "--utf8", Path("in"), Path("mid")}).status, 0);
        const std::string enciphered = ReadFile(Path("mid"));
        // As the window saves the document it enciphered.
        EXPECT_EQ(enciphered, sigilo::support::RunOverText(sigilo::RunKind::Encrypt, sigilo::LineCipher(), plain,
                                                           Encoding::Utf8))
            << testing::PrintToString(plain);
        // The enciphered file starts with the BOM exactly when the plain one does.
        EXPECT_EQ(enciphered.starts_with(sigilo::kUtf8Bom), plain.starts_with(sigilo::kUtf8Bom));
        const auto back = Run({"decrypt", "--utf8", Path("mid"), "-"});
        ASSERT_EQ(back.status, 0) << back.err;
        // Decrypting restores the exact bytes, so the BOM and each kind of line end survive the
        // round trip.
        EXPECT_EQ(back.out, plain);
    }
}

TEST_F(Utf8Cli, RefusesAsTheWindowDoesAndLeavesTheOutput)
{
    // A file's bytes and the start of the message it must be refused with.
    struct Case {
        std::string file;
        std::string cause;
    };
    const Case cases[] = {
        {"uno\r\nd\xf3s\r\n", "no es texto UTF-8 válido: falla en el byte 7 (0xF3), línea 2, columna 2"},
        {"uno\ndos \xf0\x9f\x98\x80\n",
         "la línea 2 tiene «\U0001F600» (U+1F600) en la columna 5, que no es de Windows-1252: el cifrado de líneas "
         "solo trabaja con caracteres de Windows-1252"},
        {"\xe2\x9c\x93", "la línea 1 tiene «\u2713» (U+2713) en la columna 1"},
        {"a\xe2\x90\x80", "no se puede abrir como UTF-8: tiene «\u2400» (U+2400) en la línea 1, columna 2"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("in"), c.file);
        // Filled in beforehand so the test can see that a refusal leaves it untouched.
        WriteFile(Path("out"), "lo de antes");
        for (const char* command : {"encrypt", "decrypt"}) {
            const auto r = Run({command, "--utf8", Path("in"), Path("out")});
            EXPECT_EQ(r.status, 1) << command << " " << testing::PrintToString(c.file);
            // rfind from position 0 checks for a prefix: stderr must begin with "sigilo-cli:
            // <input path>: <cause>".
            EXPECT_EQ(r.err.rfind("sigilo-cli: " + Path("in").string() + ": " + c.cause, 0), 0u) << r.err;
            EXPECT_EQ(ReadFile(Path("out")), "lo de antes");
        }
        // As Windows-1252, any bytes go.
        EXPECT_EQ(Run({"encrypt", Path("in"), Path("out")}).status, 0);
    }
    // No temporary or partial file may be left behind by the refused runs or the successful ones.
    EXPECT_EQ(Files(), (std::vector<std::string>{"in", "out"}));
}

TEST_F(Utf8Cli, AProtectedFileIsStillNamedAsSuch)
{
    // The first line marks a protected document. The refusal must name that, not the invalid UTF-8
    // bytes after it, so this check happens first.
    WriteFile(Path("in"), "age-encryption.org/v1\n\xff\xfe");
    const auto r = Run({"encrypt", "--utf8", Path("in"), Path("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("es un documento protegido"), std::string::npos) << r.err;
}

TEST_F(Utf8Cli, StreamsAsWithoutIt)
{
    // 3 MiB of lines: the first piece is written out while most of the
    // input is still to be read, and the whole comes out as the window's.
    std::string plain;
    // Stops at the first size of at least 3 << 20 = 3145728 bytes.
    while (plain.size() < (std::size_t{3} << 20))
        plain += "una l\xc3\xadnea m\xc3\xa1s, con \xe2\x82\xac y \xc3\xb1\n";
    const std::string path = Path("in").string();
    WriteFile(path, plain);
    sigilo::cli::Input input(path, 0);
    // Streams the input as UTF-8 under the kMaxDocumentBytes limit.
    sigilo::cli::StreamLineStore store(input, false, sigilo::kMaxDocumentBytes, Encoding::Utf8);
    // Keeps everything written. It also records how far the input descriptor had been read when
    // the first data arrived.
    struct Kept final : sigilo::cli::Output {
        explicit Kept(int fd) : Output("salida"), fd_(fd) {}
        void Write(std::string_view data) override
        {
            // Recorded while nothing is kept yet, which is normally the first call.
            if (kept.empty())
                readWhenFirstWritten = ::lseek(fd_, 0, SEEK_CUR);
            kept.append(data);
        }
        void Commit() override {}
        int fd_;
        std::string kept;
        off_t readWhenFirstWritten = -1;
    } output(input.Get());
    sigilo::NoProgress none;
    store.Run(sigilo::RunKind::Encrypt, sigilo::LineCipher(), output, none);
    // The offset must be above zero, so some input was read first. It must be at most two chunks,
    // so output began long before the 3 MiB were read.
    EXPECT_GT(output.readWhenFirstWritten, 0);
    EXPECT_LE(output.readWhenFirstWritten, static_cast<off_t>(2 * sigilo::cli::Input::kChunk));
    EXPECT_EQ(output.kept, sigilo::support::RunOverText(sigilo::RunKind::Encrypt, sigilo::LineCipher(), plain,
                                                        Encoding::Utf8));
}

// Checks that --utf8 is parsed only for encrypt and decrypt.
TEST(Utf8Args, OnlyForEncryptAndDecrypt)
{
    EXPECT_TRUE(sigilo::cli::ParseArgs({"encrypt", "--utf8", "a", "b"}).utf8);
    // The flag is accepted before the command as well as after it.
    EXPECT_TRUE(sigilo::cli::ParseArgs({"--utf8", "--password-stdin", "decrypt", "a", "b"}).utf8);
    EXPECT_FALSE(sigilo::cli::ParseArgs({"encrypt", "a", "b"}).utf8);
    // From INPUT on it is a name.
    const auto named = sigilo::cli::ParseArgs({"encrypt", "a", "--utf8"});
    EXPECT_FALSE(named.utf8);
    EXPECT_EQ(named.output, "--utf8");
    const std::vector<std::string> refused[] = {
        {"protect", "--utf8", "--password-stdin", "a", "b"},
        {"unprotect", "--utf8", "--password-stdin", "a", "b"},
        {"keygen", "--utf8"},
        {"recipient", "--utf8", "k"},
    };
    // Each list must throw UsageError with this exact text. Parsing without a throw is reported as
    // a failure.
    for (const auto& args : refused) {
        try {
            (void)sigilo::cli::ParseArgs(args);
            ADD_FAILURE() << "accepted " << testing::PrintToString(args);
        } catch (const sigilo::cli::UsageError& e) {
            EXPECT_STREQ(e.what(), "--utf8 es solo de encrypt y decrypt");
        }
    }
    // The usage line for encrypt lists --utf8 among its options.
    EXPECT_EQ(sigilo::cli::UsageLine("encrypt"),
              "Uso: sigilo-cli encrypt|decrypt [--password-file ARCHIVO | --password-stdin] [--utf8] ENTRADA SALIDA\n");
    EXPECT_NE(sigilo::cli::kUsage.find("con --utf8, de UTF-8"), std::string_view::npos);
}
