// Where the password comes from, and the prompt on a terminal.
#include "cli/PasswordInput.h"
#include "document/Failure.h"
#include "document/Password.h"
#include "tests/cli/CliTestUtil.h"
#include "tests/support/DocumentSupport.h"

#include <pty.h>
#include <termios.h>

#include <chrono>
#include <thread>

namespace {

class PasswordInput : public CliTest {};

// Each case makes the password source the same file as INPUT by another route: the stdin device
// name, the proc descriptor link, the same path, a symlink to it, or --password-stdin with stdin
// redirected to INPUT. Every route must be refused with status 1 before OUTPUT is created.
TEST_F(PasswordInput, ThePasswordCannotComeFromTheInput)
{
    WriteFile(Path("in"), "clave\r\ntexto\r\n");
    ::symlink("in", Path("alias").c_str());
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"encrypt", "--password-file", "/dev/stdin", "-", Path("out")}},
        {{"encrypt", "--password-file", "/proc/self/fd/0", "-", Path("out")}},
        {{"encrypt", "--password-file", Path("in"), Path("in"), Path("out")}},
        {{"encrypt", "--password-file", Path("alias"), Path("in"), Path("out")}},
        {{"encrypt", "--password-stdin", Path("in"), Path("out")}}, // stdin is that file too
    };
    for (const auto& c : cases) {
        // Each child truncates this file on open, so each case reads only its own message.
        const std::string err = Path(".stderr").string();
        const int status = InChild([&] {
            // /dev/stdin stands for this process's descriptor 0.
            const int in = ::open(Path("in").c_str(), O_RDONLY);
            ::dup2(in, 0);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Descriptor 0 is now the INPUT file, so standard input and INPUT are one file.
            return sigilo::cli::CliMain(c.args, {0, 1, e});
        });
        EXPECT_EQ(status, 1) << testing::PrintToString(c.args);
        EXPECT_NE(ReadFile(Path(".stderr")).find("la contraseña no puede salir de la misma ENTRADA"), std::string::npos)
            << ReadFile(Path(".stderr"));
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

// The line ends at LF, a CR just before it dropped; any other CR, the very
// last byte too, is part of the password or passphrase.
TEST_F(PasswordInput, OnlyALineBreakEndsTheLine)
{
    // Traced: "pw\r" keeps its CR because no LF follows it. "pw\r\r\n" drops only the CR right
    // before LF, leaving "pw\r". "pw" with no line end is taken whole.
    const struct {
        std::string file;
        std::string secret;
    } cases[] = {
        {"pw", "pw"}, {"pw\n", "pw"}, {"pw\r\n", "pw"}, {"pw\r", "pw\r"}, {"p\rw", "p\rw"}, {"pw\r\r\n", "pw\r"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("pw"), c.file);
        // Each reader gets a fresh descriptor at offset 0, because the passphrase read consumes
        // the file.
        const sigilo::cli::Fd fd(::open(Path("pw").c_str(), O_RDONLY));
        // In the terminal tests, the third argument is where the prompt is written. This file is
        // not a terminal.
        const sigilo::protect::SecureBytes passphrase = sigilo::cli::ReadPassphrase(fd.Get(), "pw", -1, false);
        EXPECT_EQ(passphrase.View(), c.secret) << testing::PrintToString(c.file);
        const sigilo::cli::Fd again(::open(Path("pw").c_str(), O_RDONLY));
        sigilo::PasswordKey key;
        sigilo::cli::ReadPassword(again.Get(), "pw", -1, key);
        sigilo::PasswordKey expected;
        // The expected key is built by SetFromUtf8 from the same secret, so the comparison checks
        // only how the line was cut.
        ASSERT_EQ(expected.SetFromUtf8(c.secret), sigilo::PasswordStatus::Ok);
        EXPECT_EQ(key.Bytes(), expected.Bytes()) << testing::PrintToString(c.file);
    }
}

// openpty yields a pseudo-terminal. ReadPassword reads from the slave side, and the thread types
// on the master side as a user would.
TEST_F(PasswordInput, APromptWithoutEchoOnATerminal)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int err = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    sigilo::PasswordKey key;
    std::thread typing([&] {
        // Types only once echo is off, as a person would after the prompt.
        termios t{};
        // Polls for at most 500 × 10 ms (5 s) for ECHO to clear. If it never clears, the thread
        // types anyway, so the checks below fail instead of the test hanging.
        for (int i = 0; i < 500 && ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (void)!::write(master, "Secreto\n", 8);
    });
    // Blocks until the typing thread writes the line.
    sigilo::cli::ReadPassword(slave, "entrada estándar", err, key);
    typing.join();
    ::close(err);
    EXPECT_EQ(key.Bytes(), "Secreto");
    // The prompt goes only to the given descriptor, exactly "Contraseña: " with no line end.
    EXPECT_EQ(ReadFile(Path("err")), "Contraseña: ");
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO) << "echo not restored";
    // What the terminal showed: the line end, never the password.
    char shown[256] = {};
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // A non-blocking read returns at once when the terminal shows nothing. In that case n ≤ 0 and
    // the string is empty.
    const ssize_t n = ::read(master, shown, sizeof shown - 1);
    EXPECT_EQ(std::string(shown, n > 0 ? static_cast<std::size_t>(n) : 0).find("Secreto"), std::string::npos);
    ::close(master);
    ::close(slave);
}

TEST_F(PasswordInput, ThePromptShowsOnlyOnceEchoIsOff)
{
    // Whatever is typed as soon as the prompt shows must be kept: echo goes
    // off (flushing what was typed before) first, the prompt comes after.
    // The prompt goes into a full pipe, so the run waits in the middle.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The pipe is filled with non-blocking writes until one fails. Blocking mode is then restored,
    // so ReadPassword's prompt write blocks and the run stops partway.
    int prompt[2];
    ASSERT_EQ(::pipe(prompt), 0);
    ::fcntl(prompt[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '.');
    while (::write(prompt[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(prompt[1], F_SETFL, 0);
    sigilo::PasswordKey key;
    // Runs on its own thread because it stays blocked on the full prompt pipe until the loop below
    // drains it.
    std::thread asking([&] { sigilo::cli::ReadPassword(slave, "entrada estándar", prompt[1], key); });
    termios t{};
    bool quiet = false;
    // Polls for up to 3 s. Finding echo off while the prompt write is still stuck proves echo goes
    // off before the prompt is written.
    for (int i = 0; i < 300 && !quiet; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        quiet = ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) == 0;
    }
    EXPECT_TRUE(quiet) << "echo still on while the prompt is being shown";
    // Let the prompt through, then type at once.
    std::string shown;
    char buffer[4096];
    ::fcntl(prompt[0], F_SETFL, O_NONBLOCK);
    // Reading frees room, so the blocked prompt write completes. The loop stops once "Contraseña:
    // " appears after the filler dots.
    for (int i = 0; i < 300 && shown.find("Contraseña: ") == std::string::npos; ++i) {
        const ssize_t n = ::read(prompt[0], buffer, sizeof buffer);
        if (n > 0)
            shown.append(buffer, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    (void)!::write(master, "Secreto\n", 8);
    asking.join();
    // Typed right after the prompt, the whole line must still arrive; if echo were turned off only
    // now, its flush could drop it.
    EXPECT_EQ(key.Bytes(), "Secreto");
    ::close(prompt[0]);
    ::close(prompt[1]);
    ::close(master);
    ::close(slave);
}

TEST_F(PasswordInput, EachSecretSaysItsOwnLimit)
{
    // 255 of these are 765 bytes but 255 characters, so the password limit counts characters, not
    // bytes.
    const std::string euro = "\xe2\x82\xac"; // one Windows-1252 character, three UTF-8 bytes
    std::string euros255;
    for (int i = 0; i < 255; ++i)
        euros255 += euro;
    struct Case {
        bool passphrase;
        std::string line;
        std::string refusal; // "" when taken
    };
    // Traced: 4096 'p' + "\r\n" drops the CR and is taken at 4096 bytes. 4096 'p' + "\rx\n" keeps
    // "\rx", making 4098 bytes, and is refused. A line with no LF is measured whole, so 100000 or
    // 5000 bytes is refused.
    const Case cases[] = {
        {true, std::string(4096, 'p') + "\n", ""},
        {true, std::string(4096, 'p') + "\r\n", ""},
        {true, std::string(4096, 'p'), ""},
        {true, std::string(4097, 'p') + "\n", "la frase de paso tiene más de 4096 bytes"},
        {true, std::string(4096, 'p') + "\rx\n", "la frase de paso tiene más de 4096 bytes"},
        {true, std::string(100000, 'p'), "la frase de paso tiene más de 4096 bytes"},
        {false, std::string(255, 'k') + "\r\n", ""},
        {false, euros255 + "\n", ""},
        {false, std::string(256, 'k') + "\n", "la contraseña tiene más de 255 caracteres"},
        {false, euros255 + euro + "\n", "la contraseña tiene más de 255 caracteres"},
        {false, std::string(5000, 'k'), "la contraseña tiene más de 255 caracteres"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("secreto"), c.line);
        const sigilo::cli::Fd fd(::open(Path("secreto").c_str(), O_RDONLY));
        std::string said;
        std::size_t length = 0;
        try {
            if (c.passphrase) {
                length = sigilo::cli::ReadPassphrase(fd.Get(), "secreto", -1, false).Size();
            } else {
                sigilo::PasswordKey key;
                sigilo::cli::ReadPassword(fd.Get(), "secreto", -1, key);
                // For both 255 'k' and 255 euros this is 255, so the key holds one byte per
                // character.
                length = key.Bytes().size();
            }
        } catch (const sigilo::Failure& f) {
            // The Failure's cause is the refusal text. An empty string here means the secret was
            // taken.
            said = f.Cause();
        }
        EXPECT_EQ(said, c.refusal) << c.line.size();
        if (c.refusal.empty()) {
            EXPECT_EQ(length, c.passphrase ? 4096u : 255u) << c.line.size();
        }
    }
}

TEST_F(PasswordInput, AClosedStandardInputIsSaidSo)
{
    WriteFile(Path("in"), "texto");
    const std::string err = Path(".stderr").string();
    // After close(0), INPUT is opened into descriptor 0. Whether the run is handed 0 or -1 for
    // standard input, it must report standard input as closed, not mistake INPUT for it.
    for (const bool closedInProcess : {true, false}) {
        const int status = InChild([&] {
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::close(0); // INPUT, opened next, takes descriptor 0
            const int in = closedInProcess ? 0 : -1;
            return sigilo::cli::CliMain({"encrypt", "--password-stdin", Path("in"), Path("out")}, {in, 1, e});
        });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadFile(Path(".stderr")),
                  "sigilo-cli: entrada estándar: está cerrada; la contraseña no se puede leer de ella\n");
        EXPECT_FALSE(fs::exists(Path("out")));
    }
    // An open standard input that is INPUT too is not closed.
    const auto r = Run({"unprotect", "-i", "-", "-", Path("out")}, "texto");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sigilo-cli: entrada estándar: una clave no puede salir de la misma ENTRADA\n");
}

// A FIFO as password file blocks the run's open until a writer appears. With stderr on a terminal
// the run says it is waiting. Off a terminal it stays silent.
TEST_F(PasswordInput, APipeNobodyWritesToIsWaitedOnAndSaidOnATerminal)
{
    WriteFile(Path("in"), "texto\r\n");
    ASSERT_EQ(::mkfifo(Path("clave").c_str(), 0600), 0);
    // The reference ciphertext for "texto\r\n" under the key from "secreta", built without the
    // CLI.
    const std::string expected = [&] {
        sigilo::LineCipher cipher;
        sigilo::PasswordKey key;
        EXPECT_EQ(key.SetFromUtf8("secreta"), sigilo::PasswordStatus::Ok);
        key.ApplyTo(cipher);
        return sigilo::support::RunOverFile(sigilo::RunKind::Encrypt, cipher, "texto\r\n");
    }();
    for (const bool terminal : {true, false}) {
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // In the terminal case stderr is the slave side, so anything the run prints shows up on
        // master.
        const int err = terminal ? slave : ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string shown;
        std::thread writer([&] {
            // Writes only once told what is awaited (or, off a terminal, a while later).
            char buffer[512];
            ::fcntl(master, F_SETFL, O_NONBLOCK);
            // On a terminal the thread waits at most 3 s for a line end, meaning the notice has
            // shown. Off a terminal it waits 20 × 10 ms = 200 ms. Then it writes either way.
            for (int i = 0; i < 300 && (terminal ? shown.find('\n') == std::string::npos : i < 20); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    shown.append(buffer, static_cast<std::size_t>(n));
            }
            // Opening the FIFO for writing is what releases the run's blocked open.
            const int w = ::open(Path("clave").c_str(), O_WRONLY);
            (void)!::write(w, "secreta\n", 8);
            ::close(w);
        });
        // Neither standard input nor standard output is handed to the run; only stderr is.
        const int status =
            sigilo::cli::CliMain({"encrypt", "--password-file", Path("clave"), Path("in"), Path("out")}, {-1, -1, err});
        writer.join();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFile(Path("out")), expected);
        if (terminal) {
            EXPECT_NE(shown.find("sigilo-cli: " + Path("clave").string() +
                                 ": es una tubería; se espera a que otro programa escriba en ella la contraseña"),
                      std::string::npos)
                << shown;
        } else {
            // Off a terminal, nothing may reach the pty or the error file.
            EXPECT_EQ(shown, "");
            EXPECT_EQ(ReadFile(Path("err")), "");
            ::close(err);
        }
        ::close(master);
        ::close(slave);
        // Removed so that the next pass starts with no OUTPUT.
        fs::remove(Path("out"));
    }
}

} // namespace
