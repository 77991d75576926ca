// Where the password comes from, and the prompt on a terminal.
#include "cli/PasswordInput.h"
#include "document/Password.h"
#include "tests/cli/CliTestUtil.h"

#include <pty.h>
#include <termios.h>

#include <chrono>
#include <thread>

namespace {

class PasswordInput : public CliTest {};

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
        const std::string err = Path(".stderr").string();
        const int status = InChild([&] {
            // /dev/stdin stands for this process's descriptor 0.
            const int in = ::open(Path("in").c_str(), O_RDONLY);
            ::dup2(in, 0);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return sigilo::CliMain(c.args, {0, 1, e});
        });
        EXPECT_EQ(status, 1) << testing::PrintToString(c.args);
        EXPECT_NE(ReadFile(Path(".stderr")).find("la contraseña no puede salir de la misma ENTRADA"), std::string::npos)
            << ReadFile(Path(".stderr"));
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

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
        for (int i = 0; i < 500 && ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (void)!::write(master, "Secreto\n", 8);
    });
    sigilo::cli::ReadPassword(slave, "entrada estándar", err, key);
    typing.join();
    ::close(err);
    EXPECT_EQ(key.Bytes(), "Secreto");
    EXPECT_EQ(ReadFile(Path("err")), "Contraseña: ");
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO) << "echo not restored";
    // What the terminal showed: the line end, never the password.
    char shown[256] = {};
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t n = ::read(master, shown, sizeof shown - 1);
    EXPECT_EQ(std::string(shown, n > 0 ? static_cast<std::size_t>(n) : 0).find("Secreto"), std::string::npos);
    ::close(master);
    ::close(slave);
}

} // namespace
