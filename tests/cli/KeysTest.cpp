// sigilo-cli with keys: keygen, recipient, protect -r/-R and unprotect -i.
#include "cli/KeyFile.h"
#include "cli/Report.h"
#include "document/Failure.h"
#include "protect/Age.h"
#include "protect/AgeHeader.h"
#include "protect/AgeKeys.h"
#include "protect/AgeStream.h"
#include "protect/Bech32.h"
#include "tests/cli/CliTestUtil.h"

#include <pty.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sigilo::protect;
using sigilo::cli::kExitDone;
using sigilo::cli::kExitFailed;
using sigilo::cli::kExitNoMatch;
using sigilo::cli::kExitWrongPassphrase;

// Adds to CliTest a helper that runs keygen through Run in this test's folder and takes the
// recipient from what keygen writes to standard error.
class Keys : public CliTest {
protected:
    // A new key in the file name, by keygen; its recipient as it was printed.
    std::string Keygen(const std::string& name, const std::vector<std::string>& more = {})
    {
        // The extra options go after "-o path", so callers can add --protect, --password-file or
        // --armor without repeating the output option.
        std::vector<std::string> args = {"keygen", "-o", Path(name)};
        args.insert(args.end(), more.begin(), more.end());
        const auto r = Run(args);
        EXPECT_EQ(r.status, kExitDone) << r.err;
        EXPECT_EQ(r.err.rfind("Destinatario: age1", 0), 0u) << r.err;
        // "Destinatario: " is 14 characters, so this keeps only the text between it and the first
        // newline: for "Destinatario: age1abc\n" it gives "age1abc".
        return r.err.substr(14, r.err.find('\n') - 14);
    }
};

// Runs keygen --protect -o path on a terminal of its own, typing each answer
// at a prompt once echo is off. Its exit status, and what the terminal showed.
std::pair<int, std::string> KeygenOnATerminal(const std::string& path, const std::vector<std::string>& answers)
{
    // forkpty gives the child a new pseudo-terminal as its controlling terminal and as its
    // descriptors 0, 1 and 2, so CliMain's {0, 1, 2} are that terminal; master is the parent's
    // end, read for what is shown and written to type answers.
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::alarm(60); // never waits for ever on an answer that does not come
        ::_exit(sigilo::cli::CliMain({"keygen", "--protect", "--work-factor", "10", "-o", path}, {0, 1, 2}));
    }
    // shown collects everything the terminal printed; answered counts the answers typed so far;
    // looked is where the next search for a prompt starts, so each prompt is answered once.
    std::string shown;
    std::size_t answered = 0;
    std::size_t looked = 0;
    char buf[512];
    // The loop ends when read returns 0 or fails, which happens once no process holds the
    // terminal's other end any more, that is, after the child has exited.
    for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;) {
        shown.append(buf, static_cast<std::size_t>(got));
        // The text searched for matches both "Frase de paso: " and "Repita la frase de paso: ",
        // since only the capital letter differs.
        const auto prompt = shown.find("ase de paso: ", looked);
        // After the last answer, output is still collected, so the recipient and any error that
        // follow end up in shown.
        if (prompt == std::string::npos || answered == answers.size())
            continue;
        // One past the prompt's start, so the same prompt is not found again on the next read,
        // while a second prompt further on still is.
        looked = prompt + 1;
        termios t{};
        // Waits up to 500 × 10 ms = 5 s for echo to be off on the terminal, so the answer is typed
        // only when the program is reading it unechoed; typed earlier, it would show in shown and
        // the "echoed" check would fail.
        for (int i = 0; i < 500 && ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A carriage return, as the Enter key sends it, ends the answer line.
        const std::string line = answers[answered++] + "\r";
        (void)!::write(master, line.data(), line.size());
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a child that did not exit normally, such as one ended by the alarm.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

// The permission bits of p, set-id and sticky bits included, following links; 0 when stat fails.
mode_t ModeOf(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(Keys, KeygenWritesANewKeyFileOnlyForItsOwner)
{
    ::umask(0); // whatever the umask, the key is the owner's alone
    const std::string recipient = Keygen("clave.txt");
    ::umask(022);
    // With the umask at 0 nothing is masked off, so 0600 here shows keygen itself creates the file
    // for the owner only.
    EXPECT_EQ(ModeOf(Path("clave.txt")), 0600u);
    const std::string text = ReadFile(Path("clave.txt"));
    // The written key must parse as exactly one identity whose recipient equals the one keygen
    // printed.
    const auto ids = ParseIdentityFile(text);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].Recipient().Text(), recipient);
    EXPECT_NE(text.find("# public key: " + recipient + "\n"), std::string::npos);

    // The recipient command prints a key file's recipient on standard output, followed by a
    // newline.
    const auto y = Run({"recipient", Path("clave.txt")});
    EXPECT_EQ(y.status, kExitDone) << y.err;
    EXPECT_EQ(y.out, recipient + "\n");

    // A key is never written over another file, not even through a link.
    ::symlink("otro", Path("enlace").c_str());
    // "enlace" is a link to "otro", which does not exist, so writing through it would create a new
    // file; both the existing file and the link must be refused.
    for (const char* name : {"clave.txt", "enlace"}) {
        const auto again = Run({"keygen", "-o", Path(name)});
        EXPECT_EQ(again.status, kExitFailed);
        EXPECT_NE(again.err.find("ya existe"), std::string::npos) << again.err;
    }
    // The first key is unchanged, and the file list shows no "otro" created through the link and
    // no other file left behind.
    EXPECT_EQ(ReadFile(Path("clave.txt")), text);
    EXPECT_EQ(Files(), (std::vector<std::string>{"clave.txt", "enlace"}));

    // To standard output, a different key each time.
    const auto out = Run({"keygen"});
    // Without -o the key goes to standard output; its recipient differing from the first shows a
    // new key is made on each run.
    EXPECT_EQ(out.status, kExitDone);
    ASSERT_EQ(ParseIdentityFile(out.out).size(), 1u);
    EXPECT_NE(ParseIdentityFile(out.out)[0].Recipient().Text(), recipient);
}

TEST_F(Keys, AKeyFileIsWholeOrNotThereWithOrWithoutUnnamedFiles)
{
    // The same checks run with WriteNewKeyFile's third argument true and then false; both ways
    // must give the same file, mode and refusal.
    for (const bool unnamed : {true, false}) {
        const std::string name = unnamed ? "sin-nombre.txt" : "oculto.txt";
        ::umask(0);
        // The umask at 0 again, so the 0600 checked below comes from WriteNewKeyFile and not from
        // the umask.
        sigilo::cli::WriteNewKeyFile(Path(name), "AGE-SECRET-KEY-1...\n", unnamed);
        ::umask(022);
        EXPECT_EQ(ReadFile(Path(name)), "AGE-SECRET-KEY-1...\n");
        EXPECT_EQ(ModeOf(Path(name)), 0600u);
        // A second write to a name that exists throws and leaves the first content as it was.
        EXPECT_THROW(sigilo::cli::WriteNewKeyFile(Path(name), "otra", unnamed), sigilo::Failure);
        EXPECT_EQ(ReadFile(Path(name)), "AGE-SECRET-KEY-1...\n");
    }
    // No hidden name is left beside them, after success or refusal.
    EXPECT_EQ(Files(), (std::vector<std::string>{"oculto.txt", "sin-nombre.txt"}));
    // A folder that does not exist throws too; here the third argument is left at its default.
    EXPECT_THROW(sigilo::cli::WriteNewKeyFile(Path("no/existe"), "x"), sigilo::Failure);
}

TEST_F(Keys, AProtectedKeyOpensWithItsPassphraseOnly)
{
    // The file ends in a newline, yet the key opens below with "cigüeña" alone, so the newline is
    // not taken as part of the passphrase.
    WriteFile(Path("frase"), "cigüeña\n");
    WriteFile(Path("otra"), "otra\n");
    for (const bool armor : {false, true}) {
        // keygen refuses a file that exists, so the previous round's key is removed first.
        fs::remove(Path("clave.age"));
        std::vector<std::string> more = {"--protect", "--password-file", Path("frase"), "--work-factor", "10"};
        if (armor)
            more.emplace_back("--armor");
        const std::string recipient = Keygen("clave.age", more);
        const std::string file = ReadFile(Path("clave.age"));
        EXPECT_EQ(ModeOf(Path("clave.age")), 0600u);
        // The key file must be recognised as protected, armored only with --armor, and must not
        // hold the secret key text in the clear.
        EXPECT_TRUE(IdentityFileIsProtected(file));
        EXPECT_EQ(IsArmored(file), armor);
        EXPECT_EQ(file.find("AGE-SECRET-KEY"), std::string::npos);
        EXPECT_EQ(ReadIdentityFile(file, "cigüeña").at(0).Recipient().Text(), recipient);

        // --password-stdin takes the passphrase from the stdin data Run writes, newline included.
        const auto y = Run({"recipient", "--password-stdin", Path("clave.age")}, "cigüeña\n");
        EXPECT_EQ(y.status, kExitDone) << y.err;
        EXPECT_EQ(y.out, recipient + "\n");
        // A wrong passphrase gives its own exit status and a message naming the file, and prints
        // no recipient.
        const auto wrong = Run({"recipient", "--password-file", Path("otra"), Path("clave.age")});
        EXPECT_EQ(wrong.status, kExitWrongPassphrase);
        EXPECT_EQ(wrong.err, "sigilo-cli: " + Path("clave.age").string() + ": la frase de paso no es la correcta\n");
        EXPECT_EQ(wrong.out, "");
    }
    // Without a terminal to ask on, it says how else to give the passphrase.
    const int status = InChild([&] {
        ::setsid(); // no controlling terminal
        // Opened inside the child, after setsid, so what keygen says can be read here once the
        // child is done.
        const int err = ::open(Path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return sigilo::cli::CliMain({"keygen", "--protect", "-o", Path("sin.age")}, {0, 1, err});
    });
    // keygen --protect with no password option needs a terminal; without one it fails, says how
    // else to give it, and writes no file.
    EXPECT_EQ(status, kExitFailed);
    EXPECT_NE(ReadFile(Path(".stderr")).find("no hay un terminal en el que pedir la frase de paso"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("sin.age")));
}

TEST_F(Keys, OnATerminalThePassphraseIsAskedTwice)
{
    // The same passphrase at both prompts: the key is written and its recipient is shown on the
    // terminal.
    const auto [status, shown] = KeygenOnATerminal(Path("clave.age"), {"cigüeña", "cigüeña"});
    EXPECT_EQ(status, kExitDone) << shown;
    EXPECT_NE(shown.find("Frase de paso: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Repita la frase de paso: "), std::string::npos) << shown;
    // The passphrase must never appear in what the terminal showed.
    EXPECT_EQ(shown.find("cigüeña"), std::string::npos) << "echoed";
    const auto ids = ReadIdentityFile(ReadFile(Path("clave.age")), "cigüeña");
    EXPECT_NE(shown.find("Destinatario: " + ids.at(0).Recipient().Text()), std::string::npos) << shown;

    // The second answer lacks the diacritics, so the two differ: keygen fails and no file is left.
    const auto [differ, said] = KeygenOnATerminal(Path("otra.age"), {"cigüeña", "ciguena"});
    EXPECT_EQ(differ, kExitFailed);
    EXPECT_NE(said.find("las frases de paso no coinciden"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(Path("otra.age")));
}

TEST_F(Keys, EachRecipientOpensAloneAndAnyOtherKeyIsNoMatch)
{
    const std::string a = Keygen("a.txt");
    const std::string b = Keygen("b.txt");
    WriteFile(Path("frase"), "frase de c\n");
    // A passphrase-protected key; opening with it below also needs --password-file.
    const std::string c = Keygen("c.age", {"--protect", "--password-file", Path("frase"), "--work-factor", "10"});
    (void)Keygen("otra.txt");
    // Recipients file with a comment line, an empty line and a CRLF ending, all of which -R must
    // accept.
    WriteFile(Path("destinatarios"), "# los de b y c\n" + b + "\n\n" + c + "\r\n");
    // Plain text with CRLF, a NUL byte and a 0xff byte, then 70000 'z's, so it is longer than one
    // 64 KiB age payload chunk.
    const std::string plain = std::string("una carta\r\ncon ") + '\0' + " y \xff bytes\n" + std::string(70000, 'z');
    WriteFile(Path("carta"), plain);
    // Three recipients: a from -r, b and c from the file.
    const auto p = Run({"protect", "-r", a, "-R", Path("destinatarios"), Path("carta"), Path("carta.age")});
    ASSERT_EQ(p.status, kExitDone) << p.err;
    EXPECT_EQ(ProtectionOf(ReadFile(Path("carta.age"))), Protection::Recipients);

    struct Case {
        std::vector<std::string> keys; // the -i and password options
        int status;
    };
    // The fourth case puts a key that does not match before one that does; the run still succeeds.
    const Case cases[] = {
        {{"-i", Path("a.txt")}, kExitDone},
        {{"-i", Path("b.txt")}, kExitDone},
        {{"-i", Path("c.age"), "--password-file", Path("frase")}, kExitDone},
        {{"-i", Path("otra.txt"), "-i", Path("b.txt")}, kExitDone},
        {{"-i", Path("otra.txt")}, kExitNoMatch},
    };
    for (const auto& k : cases) {
        std::vector<std::string> args = {"unprotect"};
        args.insert(args.end(), k.keys.begin(), k.keys.end());
        args.insert(args.end(), {Path("carta.age"), Path("vuelta")});
        // Filled first, so a run that finds no match can be checked to leave the output file as it
        // was.
        WriteFile(Path("vuelta"), "lo de antes");
        const auto r = Run(args);
        EXPECT_EQ(r.status, k.status) << testing::PrintToString(k.keys) << r.err;
        if (k.status == kExitDone) {
            // EXPECT_TRUE with == rather than EXPECT_EQ, so a mismatch does not print both large
            // binary strings.
            EXPECT_TRUE(ReadFile(Path("vuelta")) == plain);
        } else {
            EXPECT_EQ(r.err, "sigilo-cli: " + Path("carta.age").string() +
                                 ": Este documento no está protegido para ninguna de sus claves\n");
            EXPECT_EQ(ReadFile(Path("vuelta")), "lo de antes");
        }
    }
    // Armored, too.
    ASSERT_EQ(Run({"protect", "--armor", "-r", b, Path("carta"), Path("carta.txt")}).status, kExitDone);
    EXPECT_TRUE(IsArmored(ReadFile(Path("carta.txt"))));
    // "-" as the output sends the plain text to standard output.
    const auto r = Run({"unprotect", "-i", Path("b.txt"), Path("carta.txt"), "-"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_TRUE(r.out == plain);
}

TEST_F(Keys, ADocumentOfTheOtherKindSaysWhatOpensIt)
{
    const std::string a = Keygen("a.txt");
    WriteFile(Path("frase"), "frase\n");
    WriteFile(Path("carta"), "hola");
    // One document for the key in a.txt and one for a passphrase; each is then opened the other
    // way.
    ASSERT_EQ(Run({"protect", "-r", a, Path("carta"), Path("claves.age")}).status, kExitDone);
    ASSERT_EQ(
        Run({"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("carta"), Path("frase.age")})
            .status,
        kExitDone);
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"unprotect", "--password-file", Path("frase"), Path("claves.age"), Path("out")},
         Path("claves.age").string() + ": está protegido para claves, no con una frase de paso: se abre con -i"},
        {{"unprotect", "-i", Path("a.txt"), Path("frase.age"), Path("out")},
         Path("frase.age").string() + ": está protegido con una frase de paso, no para claves: se abre con "
                                      "--password-file o --password-stdin"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, kExitFailed) << r.err;
        // rfind at 0 is a prefix check: the message must start with the text given, and may go on
        // after it.
        EXPECT_EQ(r.err.rfind("sigilo-cli: " + c.said, 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

TEST_F(Keys, KeysSigiloDoesNotReadAreNamedAndNoKeyIsRepeated)
{
    const std::string a = Keygen("a.txt");
    // The secret key text of a.txt's identity, used to check that no error message ever repeats
    // it.
    const std::string secret(ParseIdentityFile(ReadFile(Path("a.txt")))[0].Text().View());
    WriteFile(Path("carta"), "hola");
    WriteFile(Path("mezcla"), a + "\nssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ x@y\n");
    WriteFile(Path("tecleada"), a + "\nssh-" + secret.substr(16) + "\n");
    struct Case {
        std::vector<std::string> keys;
        std::string said;
    };
    // Each case must fail with a message that starts with the text given; the last character of
    // the broken recipient is replaced by a different one, so its checksum no longer holds.
    const Case cases[] = {
        {{"-r", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHsKLqeplhpW+uObz5dvMgjz1OxfM/XXUB+VHtZ6isGN"},
         "-r: es una clave SSH (ssh-ed25519), que Sigilo aún no admite"},
        {{"-r", a, "-r", std::string(Bech32Encode("age1pq", std::string(40, '\x01'), false).View())},
         "-r n.º 2: es una clave poscuántica (age1pq), que Sigilo aún no admite"},
        {{"-r", std::string(Bech32Encode("age1yubikey", std::string(33, '\x02'), false).View()), "-r", a},
         "-r n.º 1: es de un complemento de age, que Sigilo aún no admite"},
        // Key data behind a wrong start: the kind only, never the data.
        {{"-r", "ssh-AAAAC3NzaC1lZDI1NTE5AAAAIHsKLqeplhpW+uObz5dvMgjz1OxfM"},
         "-r: es una clave SSH, que Sigilo aún no admite\n"},
        {{"-R", Path("tecleada")}, Path("tecleada").string() + ": línea 2: es una clave SSH, que Sigilo aún no admite\n"},
        {{"-r", secret}, "-r: es una clave privada; dé en su lugar su destinatario"},
        {{"-r", a.substr(0, a.size() - 1) + (a.back() == 'q' ? "p" : "q")}, "-r: no es correcta"},
        {{"-R", Path("mezcla")}, Path("mezcla").string() + ": línea 2: es una clave SSH (ssh-rsa)"},
        {{"-R", Path("a.txt")}, Path("a.txt").string() + ": línea 3: es una clave privada"},
        {{"-R", Path("nada")}, Path("nada").string() + ": No existe el archivo o la carpeta"},
    };
    for (const auto& k : cases) {
        std::vector<std::string> args = {"protect"};
        args.insert(args.end(), k.keys.begin(), k.keys.end());
        args.insert(args.end(), {Path("carta"), Path("carta.age")});
        const auto r = Run(args);
        EXPECT_EQ(r.status, kExitFailed) << r.err;
        // Besides the expected message, the error must hold neither the secret key's text nor any
        // part of the SSH key data, and no output file may appear.
        EXPECT_EQ(r.err.rfind("sigilo-cli: " + k.said, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("AGE-SECRET-KEY"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(secret.substr(16, 12)), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("AAAAC3Nza"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("carta.age")));
    }
    // An identity file with a recipient in it, a public key where a private one goes.
    WriteFile(Path("publica"), a + "\n");
    // A recipient where an identity is expected fails with the file and line named.
    const auto i = Run({"unprotect", "-i", Path("publica"), Path("carta"), Path("out")});
    EXPECT_EQ(i.status, kExitFailed);
    EXPECT_EQ(i.err.rfind("sigilo-cli: " + Path("publica").string() + ": línea 1: es un destinatario", 0), 0u) << i.err;
    // A plugin's start before key data, or alone: the kind, file and line.
    for (const std::string& line : {"AGE-PLUGIN-" + secret.substr(15), std::string("AGE-PLUGIN-YUBIKEY")}) {
        WriteFile(Path("complemento"), "# mía\n" + line + "\n");
        const auto pl = Run({"unprotect", "-i", Path("complemento"), Path("carta"), Path("out")});
        EXPECT_EQ(pl.status, kExitFailed);
        EXPECT_EQ(pl.err, "sigilo-cli: " + Path("complemento").string() +
                              ": línea 2: es de un complemento de age, que Sigilo aún no admite\n");
    }

    // A document only for SSH keys: no match, the kind named.
    SecureBytes fileKey(16);
    // A random 16-byte file key for a document built by hand, whose only stanza is of the
    // ssh-ed25519 kind.
    randombytes_buf(fileKey.Data(), fileKey.Size());
    std::string doc = Header::Write({{"ssh-ed25519 Zm9v YmFy", std::string(32, 'x')}}, fileKey);
    // StreamSealer encrypts the payload with the file key and appends it to doc through the
    // callback; Finish is called after the last Write to end the stream.
    StreamSealer payload(fileKey, [&doc](std::string_view bytes) { doc += bytes; });
    payload.Write("hola");
    payload.Finish();
    WriteFile(Path("ssh.age"), doc);
    // No key in a.txt can match an SSH stanza, so the run ends with kExitNoMatch, names the SSH
    // kind, and creates no output.
    const auto ssh = Run({"unprotect", "-i", Path("a.txt"), Path("ssh.age"), Path("out")});
    EXPECT_EQ(ssh.status, kExitNoMatch);
    EXPECT_EQ(ssh.err, "sigilo-cli: " + Path("ssh.age").string() +
                           ": Este documento no está protegido para ninguna de sus claves: es para claves SSH "
                           "(ssh-ed25519), que Sigilo aún no admite\n");
    EXPECT_FALSE(fs::exists(Path("out")));
}
