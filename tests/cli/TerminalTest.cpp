// sigilo-cli on a terminal: what it refuses to show there, what it asks
// there and in which order. A real pseudo-terminal, the run's controlling
// terminal in a child process; the test types only once the terminal shows
// what a person would wait for.
#include "protect/Age.h"
#include "protect/AgeKeys.h"
#include "tests/cli/CliTestUtil.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>

#include <csignal>

namespace {

class Terminal : public CliTest {
protected:
    struct Step {
        std::string awaited; // shown on the terminal before typing
        std::string typed;
    };
    struct Talk {
        int status = -1;
        std::string shown; // all the terminal showed
        std::string err;
        bool stuck = false; // something awaited never showed
    };

    // Runs args in a child whose controlling terminal is a new one, standard
    // input on it (or on stdinFile), standard output on outFile, standard
    // error on a file; then takes each step in turn, and reads what the
    // terminal shows to the run's end. A step that is never shown ends the
    // child (a guard of 30 s per read, never a wait for the run).
    Talk Converse(const std::vector<std::string>& args, const std::string& stdinFile, const std::vector<Step>& steps)
    {
        int master = -1;
        int slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const std::string out = Path("out").string();
        const std::string err = Path("err").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(master);
            ::setsid();
            if (::ioctl(slave, TIOCSCTTY, 0) != 0)
                ::_exit(kCannotSetUp);
            const int in = stdinFile.empty() ? slave : ::open(stdinFile.c_str(), O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::_exit(sigilo::cli::CliMain(args, {in, o, e}));
        }
        ::close(slave);
        Talk t;
        const auto readSome = [&] {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                return false; // EIO: the run has ended
            t.shown.append(buf, static_cast<std::size_t>(n));
            return true;
        };
        std::size_t seen = 0;
        for (const auto& step : steps) {
            while (t.shown.find(step.awaited, seen) == std::string::npos)
                if (!readSome()) {
                    t.stuck = true;
                    break;
                }
            if (t.stuck)
                break;
            seen = t.shown.find(step.awaited, seen) + step.awaited.size();
            (void)!::write(master, step.typed.data(), step.typed.size());
        }
        if (t.stuck)
            ::kill(pid, SIGKILL);
        while (readSome()) {
        }
        ::close(master);
        int status = 0;
        ::waitpid(pid, &status, 0);
        t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        t.err = ReadFile(err);
        return t;
    }

    // A key file protected with a passphrase, and an armored document for it.
    void MakeProtectedKey()
    {
        const auto id = sigilo::protect::X25519Identity::Generate();
        const auto text = sigilo::protect::IdentityFileText(id);
        WriteFile(Path("key.age"), sigilo::protect::ProtectBytes(text.View(), "frase de la clave", true, 10));
        WriteFile(Path("doc.age"), sigilo::protect::ProtectBytesFor(kPlain, {id.Recipient()}, true));
        WriteFile(Path("frase.age"), sigilo::protect::ProtectBytes(kPlain, "frase", true, 10));
    }

    const std::string kPlain = "hola\nmundo\n";
};

// A binary protected document is never sent to a terminal; --armor is.
TEST_F(Terminal, BinaryCiphertextIsRefusedOnATerminal)
{
    const auto id = sigilo::protect::X25519Identity::Generate();
    WriteFile(Path("plano"), kPlain);
    WriteFile(Path("frase"), "frase\n");
    const std::string r = id.Recipient().Text();
    const struct {
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {{"protect", "-r", r, Path("plano"), "-"}, true},
        {{"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("plano"), "-"}, true},
        {{"keygen", "--protect", "--password-file", Path("frase"), "--work-factor", "10"}, true},
        {{"protect", "-r", r, "--armor", Path("plano"), "-"}, false},
        {{"keygen", "--protect", "--armor", "--password-file", Path("frase"), "--work-factor", "10"}, false},
    };
    for (const auto& c : cases) {
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const int err = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int status = sigilo::cli::CliMain(c.args, {0, slave, err});
        ::close(err);
        ::close(slave);
        std::string shown;
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buf, sizeof buf)) > 0) // what is there; EIO once it is read
            shown.append(buf, static_cast<std::size_t>(n));
        ::close(master);
        const std::string said = ReadFile(Path("err"));
        if (c.refused) {
            EXPECT_EQ(status, 1) << testing::PrintToString(c.args);
            EXPECT_EQ(said, "sigilo-cli: salida estándar: es un terminal, y un documento protegido en binario no se "
                            "muestra en él: use --armor para tenerlo en texto, o redirija la salida a un archivo\n");
            EXPECT_EQ(shown, "") << testing::PrintToString(c.args);
        } else {
            EXPECT_EQ(status, 0) << said;
            EXPECT_NE(shown.find("-----BEGIN AGE ENCRYPTED FILE-----"), std::string::npos);
        }
    }
}

// Armored ciphertext typed on the terminal as INPUT comes first, up to its
// END line; then the key's passphrase is asked there, naming the key file.
TEST_F(Terminal, TypedCiphertextIsReadBeforeTheKeysPassphraseIsAsked)
{
    MakeProtectedKey();
    const std::string key = Path("key.age").string();
    std::string typed = ReadFile(Path("doc.age"));
    const auto t = Converse({"unprotect", "-i", key, "-", Path("salida")}, "",
                            {{"", typed}, {"Frase de paso de la clave «" + key + "»: ", "frase de la clave\n"}});
    if (t.status == kCannotSetUp)
        GTEST_SKIP() << "no controlling terminal could be had";
    EXPECT_FALSE(t.stuck) << t.shown;
    EXPECT_EQ(t.status, 0) << t.err << t.shown;
    EXPECT_EQ(ReadFile(Path("salida")), kPlain);
    EXPECT_EQ(t.shown.find("frase de la clave\r\n"), std::string::npos) << "echoed: " << t.shown;
}

// A document protected with a passphrase, opened with a protected key file:
// said so before anything is asked.
TEST_F(Terminal, ADocumentForAPassphraseIsSaidSoBeforeAKeysPassphraseIsAsked)
{
    MakeProtectedKey();
    const std::string frase = Path("frase.age").string();
    for (const std::string& stdinFile : {std::string("/dev/null"), frase}) {
        const std::string input = stdinFile == frase ? "-" : frase;
        const auto t = Converse({"unprotect", "-i", Path("key.age"), input, Path("salida")}, stdinFile,
                                {{"sigilo-cli no debe preguntar nada", ""}});
        if (t.status == kCannotSetUp)
            GTEST_SKIP() << "no controlling terminal could be had";
        EXPECT_EQ(t.shown, "") << input;
        EXPECT_EQ(t.status, 1) << input;
        EXPECT_NE(t.err.find("está protegido con una frase de paso, no para claves"), std::string::npos) << t.err;
        EXPECT_FALSE(fs::exists(Path("salida")));
    }
}

} // namespace
