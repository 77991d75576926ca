/*
 * Runs the sigilo-cli command end to end and checks its files, output, errors and exit statuses.
 * Most tests call Run from the CliTest fixture with arguments and optional standard-input text,
 * then read its status, out and err. Others call CliMain directly with three descriptors when a
 * pipe or a redirected error file is needed. Encrypt and decrypt use the line cipher, checked
 * against an in-process LineCipher, while protect and unprotect make and open protected documents.
 * Each failure case expects one line on standard error, an unchanged "out" file, and a directory
 * listing from Files() with nothing added.
 */
#include "SigiloBuild.h"
#include "cipher/LineCipher.h"
#include "document/CipherRun.h"
#include "document/Password.h"
#include "tests/cli/CliTestUtil.h"
#include "tests/support/DocumentSupport.h"

#include <string>
#include <vector>

namespace {

// An empty fixture: CliTest supplies Path, WriteFile, ReadFile, Files, Run and dir_.
class SigiloCli : public CliTest {};

// Makes the expected encrypt output without the command line: it keys a LineCipher from the UTF-8
// password through PasswordKey, then runs it over the file text. This lets the CLI's output file
// be compared byte for byte.
std::string EncryptedInProcess(const std::string& file, const std::string& utf8Password)
{
    sigilo::LineCipher cipher;
    sigilo::PasswordKey key;
    // This is EXPECT and not ASSERT because gtest's ASSERT macros return from the function, which
    // cannot be done in one that returns a string.
    EXPECT_EQ(key.SetFromUtf8(utf8Password), sigilo::PasswordStatus::Ok);
    key.ApplyTo(cipher);
    return sigilo::support::RunOverFile(sigilo::RunKind::Encrypt, cipher, file);
}

} // namespace

TEST_F(SigiloCli, EncryptsLikeTheWindowAndDecryptsBack)
{
    // Lone LFs are read as breaks and written back as CR LF, as Open and Save do.
    const std::string plain = "Primera l\xednea\nsegunda\n\ntercera\n";
    WriteFile(Path("plano.txt"), plain);
    WriteFile(Path("clave"), "Cig\xc3\xbc"
                             "e\xc3\xb1"
                             "a\n"); // "Cigüeña", UTF-8
    const auto enc = Run({"encrypt", "--password-file", Path("clave"), Path("plano.txt"), Path("cifrado.txt")});
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_EQ(enc.err, "");
    EXPECT_EQ(ReadFile(Path("cifrado.txt")), EncryptedInProcess(plain, "Cig\xc3\xbc"
                                                                       "e\xc3\xb1"
                                                                       "a"));

    // This time the password comes on standard input ending in CR LF, and "-" sends the plaintext
    // to standard output.
    const auto dec = Run({"decrypt", "--password-stdin", Path("cifrado.txt"), "-"}, "Cig\xc3\xbc"
                                                                                    "e\xc3\xb1"
                                                                                    "a\r\n");
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, "Primera l\xednea\r\nsegunda\r\n\r\ntercera\r\n");
    // The sorted listing holds only the three files the test wrote, so neither run left a
    // temporary or extra file.
    EXPECT_EQ(Files(), (std::vector<std::string>{"cifrado.txt", "clave", "plano.txt"}));
}

TEST_F(SigiloCli, LinesThatEncipherToBreaksSurvive)
{
    // Every byte value on one line, and lines of every phase.
    std::string all;
    // Byte values start at 1 and skip CR and LF, which leaves 253 bytes that stay one line when
    // read back.
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != '\r')
            all.push_back(static_cast<char>(b));
    // The last copy has no break after it, so the round trip must not add one at the end.
    const std::string plain = all + "\r\n" + all + "\r\n" + all + "\r\n" + all;
    WriteFile(Path("in"), plain);
    ASSERT_EQ(Run({"encrypt", Path("in"), Path("mid")}).status, 0);
    ASSERT_EQ(Run({"decrypt", Path("mid"), Path("out")}).status, 0);
    EXPECT_EQ(ReadFile(Path("out")), plain);
}

TEST_F(SigiloCli, StdinToStdoutWithTheDefaultSet)
{
    // "-" as both input and output means standard input and standard output. With no password
    // option, the default set is used.
    const auto r = Run({"encrypt", "-", "-"}, "AB");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "81");
    // Empty input gives empty output, with no line break added.
    EXPECT_EQ(Run({"encrypt", "-", "-"}, "").out, "");
}

TEST_F(SigiloCli, ReadsAPipeAsWholeAsAFile)
{
    const std::string plain = "uno\r\ndos\r\ntres\r\n";
    WriteFile(Path("in"), plain);
    ASSERT_EQ(Run({"encrypt", Path("in"), Path("from-file")}).status, 0);

    int fds[2];
    // The 16 bytes fit in the pipe buffer, so this write finishes before any reader exists.
    // Closing the write end gives CliMain an end of input.
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], plain.data(), plain.size()), static_cast<ssize_t>(plain.size()));
    ::close(fds[1]);
    const int out = ::open(Path("from-pipe").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(Path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // CliMain takes {input, output, error} descriptors, so standard input here is a real pipe and
    // not a file.
    EXPECT_EQ(sigilo::cli::CliMain({"encrypt", "-", "-"}, {fds[0], out, err}), 0);
    ::close(fds[0]);
    ::close(out);
    ::close(err);
    // Read from a pipe, the same text must encipher exactly as it does from a file.
    EXPECT_EQ(ReadFile(Path("from-pipe")), ReadFile(Path("from-file")));
}

TEST_F(SigiloCli, BlankPasswordWarnsAndUsesTheDefaultSet)
{
    WriteFile(Path("in"), "AB");
    const auto r = Run({"encrypt", "--password-stdin", Path("in"), "-"}, "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "81");
    EXPECT_NE(r.err.find("Introdujo una contrase\xc3\xb1"
                         "a en blanco"),
              std::string::npos)
        << r.err;
}

TEST_F(SigiloCli, FailuresNameTheFileAndLeaveTheOutputAlone)
{
    WriteFile(Path("in"), "texto");
    WriteFile(Path("out"), "lo que ya habia");
    WriteFile(Path("omega"), "\xce\xa9\n");
    // The file holds 256 bytes, one more than the 255 that the message must name.
    WriteFile(Path("larga"), std::string(256, 'k'));
    // 0xC3 starts a two-byte UTF-8 sequence, but '(' is not a continuation byte, so the file is
    // not valid UTF-8.
    WriteFile(Path("rota"), "\xc3(\n");
    fs::create_directory(Path("carpeta"));
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Every case must fail with status 1, and mentions is text the single error line must contain.
    // The cases cover a missing input, a directory as input or output, an output in a missing
    // folder, and password files that are missing, not in Windows-1252, too long or not UTF-8.
    const Case cases[] = {
        {{"encrypt", Path("falta"), Path("out")}, Path("falta")},
        {{"encrypt", Path("carpeta"), Path("out")}, Path("carpeta")},
        {{"encrypt", Path("in"), Path("carpeta")}, Path("carpeta")},
        {{"encrypt", Path("in"), Path("no/existe/out")}, Path("no/existe/out")},
        {{"encrypt", "--password-file", Path("nada"), Path("in"), Path("out")}, Path("nada")},
        {{"encrypt", "--password-file", Path("omega"), Path("in"), Path("out")}, "Windows-1252"},
        {{"encrypt", "--password-file", Path("larga"), Path("in"), Path("out")}, "255"},
        {{"encrypt", "--password-file", Path("rota"), Path("in"), Path("out")}, "UTF-8"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.mentions;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        // Exactly one newline means the error is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(ReadFile(Path("out")), "lo que ya habia");
    }
    // No case created a file, such as falta, nada or the no/ folder, or left a temporary behind.
    EXPECT_EQ(Files(), (std::vector<std::string>{"carpeta", "in", "larga", "omega", "out", "rota"}));
}

TEST_F(SigiloCli, ThePasswordIsInNoFileWritten)
{
    const std::string password = "ClaveMuySecreta";
    fs::create_directory(Path("clave"));
    WriteFile(Path("clave/archivo"), password + "\n");
    WriteFile(Path("in"), "un mensaje\r\nde dos lineas\r\n");
    ASSERT_EQ(Run({"encrypt", "--password-file", Path("clave/archivo"), Path("in"), Path("out")}).status, 0);
    ASSERT_EQ(Run({"decrypt", "--password-stdin", Path("out"), Path("back")}, password + "\n").status, 0);
    EXPECT_EQ(ReadFile(Path("back")), ReadFile(Path("in")));
    for (const auto& e : fs::directory_iterator(dir_)) {
        // Every other regular file at the top of the test directory, the CLI's outputs among them,
        // must not contain the password.
        if (e.is_regular_file() && e.path().filename() != ".stdin") {
            EXPECT_EQ(ReadFile(e.path()).find(password), std::string::npos) << e.path();
        }
    }
}

TEST_F(SigiloCli, BadUsage)
{
    // Each case is a usage error: no arguments, a missing output, an unknown command, the
    // --password option, --password-file with no value, standard input used for both password and
    // input, and two password sources.
    const std::vector<std::string> cases[] = {
        {},
        {"encrypt", "a"},
        {"scramble", "a", "b"},
        {"encrypt", "--password", "secreto", "a", "b"},
        {"encrypt", "--password-file"},
        {"encrypt", "--password-stdin", "-", "b"},
        {"encrypt", "--password-stdin", "--password-file", "p", "a", "b"},
    };
    for (const auto& args : cases) {
        const auto r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("Uso: sigilo-cli"), std::string::npos);
        // A password given on the command line must not be echoed back in the usage text.
        EXPECT_EQ(r.err.find("secreto"), std::string::npos);
    }
    EXPECT_EQ(Run({"--help"}).status, 0);
    EXPECT_NE(Run({"--help"}).out.find("--password-file"), std::string::npos);
    // The version line is the program name followed by SIGILO_VERSION from SigiloBuild.h.
    EXPECT_EQ(Run({"--version"}).out, "sigilo-cli " SIGILO_VERSION "\n");
}

TEST_F(SigiloCli, ProtectAndUnprotectByteForByte)
{
    std::string any;
    // Because 7 is odd, i * 7 cut to a byte cycles through all 256 values (i = 37 gives 259,
    // stored as 3). The 70000 bytes therefore hold every value many times.
    for (int i = 0; i < 70000; ++i)
        any.push_back(static_cast<char>(i * 7));
    WriteFile(Path("datos"), any);
    WriteFile(Path("frase"), "una frase de paso\n");
    // The first pass writes binary output and the second armored text. The same unprotect call
    // reads both.
    for (const bool armor : {false, true}) {
        std::vector<std::string> args = {"protect", "--password-file", Path("frase"), "--work-factor", "10"};
        if (armor)
            args.emplace_back("--armor");
        args.insert(args.end(), {Path("datos"), Path("datos.age")});
        const auto p = Run(args);
        ASSERT_EQ(p.status, 0) << p.err;
        const auto u = Run({"unprotect", "--password-stdin", Path("datos.age"), "-"}, "una frase de paso\n");
        ASSERT_EQ(u.status, 0) << u.err;
        EXPECT_EQ(u.out, any);
    }
}

TEST_F(SigiloCli, ProtectedFailuresHaveTheirOwnStatusAndLeaveTheOutput)
{
    WriteFile(Path("in"), "secreto\r\n");
    WriteFile(Path("frase"), "buena\n");
    ASSERT_EQ(
        Run({"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("in"), Path("in.age")}).status,
        0);
    std::string file = ReadFile(Path("in.age"));
    // cut.age is the document without its last byte.
    WriteFile(Path("cut.age"), file.substr(0, file.size() - 1));
    // This flips the low bit of the fifth byte from the end, leaving the length unchanged.
    file[file.size() - 5] = static_cast<char>(file[file.size() - 5] ^ 1);
    WriteFile(Path("flipped.age"), file);
    WriteFile(Path("out"), "lo de antes");
    struct Case {
        std::vector<std::string> args;
        std::string stdinData;
        int status;
        std::string says;
    };
    // The expected statuses are 3 for a wrong passphrase, 4 for a cut or altered document, and 1
    // for other refusals. The last case uses the input file as its own password file, which must
    // be refused.
    const Case cases[] = {
        {{"unprotect", "--password-stdin", Path("in.age"), Path("out")},
         "mala\n",
         3,
         "la frase de paso no es la correcta"},
        {{"unprotect", "--password-stdin", Path("cut.age"), Path("out")}, "buena\n", 4, "dañado o ha sido alterado"},
        {{"unprotect", "--password-stdin", Path("flipped.age"), Path("out")},
         "buena\n",
         4,
         "dañado o ha sido alterado"},
        {{"unprotect", "--password-stdin", Path("in"), Path("out")}, "buena\n", 1, "no es un documento protegido"},
        {{"unprotect", "--password-stdin", Path("in.age"), Path("out")}, "\n", 1, "la frase de paso está vacía"},
        {{"encrypt", Path("in.age"), Path("out")}, "", 1, "es un documento protegido"},
        {{"decrypt", Path("in.age"), Path("out")}, "", 1, "es un documento protegido"},
        {{"protect", "--password-file", Path("in"), Path("in"), Path("out")},
         "",
         1,
         "no puede salir de la misma ENTRADA"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args, c.stdinData);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The output file written before the loop survives every refused run.
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes");
    }
}
