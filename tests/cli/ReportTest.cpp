// One line on standard error for every failure, in Spanish, and its status.
#include "cli/Report.h"
#include "cli/Args.h"
#include "document/Failure.h"
#include "protect/Age.h"
#include "tests/cli/CliTestUtil.h"

#include <new>
#include <stdexcept>

namespace {

// ReportOf calls Reported with its own descriptor and "doc.age" as the name used for failures that
// carry none, so what Reported writes can be read back from the err file.
class Report : public CliTest {
protected:
    // What Reported says on standard error for job, and its status.
    std::pair<int, std::string> ReportOf(const std::function<void()>& job)
    {
        const int err = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int status = sigilo::cli::Reported(err, "doc.age", job);
        ::close(err);
        return {status, ReadFile(Path("err"))};
    }
};

TEST_F(Report, SystemCausesAreSaidInSpanish)
{
    WriteFile(Path("in"), "texto");
    fs::create_directory(Path("carpeta"));
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // Each case fails on a different name: a missing INPUT, a folder as INPUT, an OUTPUT in a
    // missing folder, and a missing password file; each one still gets a single line and
    // kExitFailed.
    const Case cases[] = {
        {{"encrypt", "/no/existe", Path("out")}, "sigilo-cli: /no/existe: No existe el archivo o la carpeta\n"},
        {{"decrypt", Path("carpeta"), Path("out")}, "sigilo-cli: " + Path("carpeta").string() + ": Es una carpeta\n"},
        {{"encrypt", Path("in"), Path("no/existe/out")},
         "sigilo-cli: " + Path("no/existe/out").string() + ": No existe el archivo o la carpeta\n"},
        {{"protect", "--password-file", Path("nada"), Path("in"), Path("out")},
         "sigilo-cli: " + Path("nada").string() + ": No existe el archivo o la carpeta\n"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, sigilo::cli::kExitFailed) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.said);
    }
}

TEST_F(Report, ControlCharactersInNamesAreEscaped)
{
    struct Case {
        std::string name, shown;
    };
    // Control characters turn into \n, \r and \t or \xNN escapes, and the C1 character U+009B has
    // both of its UTF-8 bytes escaped, while valid printable UTF-8 such as ñ and the no-break
    // space passes unchanged.
    const Case cases[] = {
        {"dos\nlíneas", "dos\\nlíneas"},
        {"\x1b[2J\x1b]0;titulo\x07", "\\x1b[2J\\x1b]0;titulo\\x07"},
        {"a\rb\tc\x7f", "a\\rb\\tc\\x7f"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\xc2\\x9b"
         "31m"},                                          // U+009B in UTF-8
        {"ni\xc3\xb1o \xc2\xa0", "ni\xc3\xb1o \xc2\xa0"}, // ñ and a no-break space stay
    };
    for (const auto& c : cases) {
        const auto r = Run({"encrypt", Path(c.name), Path("out")});
        EXPECT_EQ(r.status, sigilo::cli::kExitFailed);
        EXPECT_EQ(r.err, "sigilo-cli: " + Path(c.shown).string() + ": No existe el archivo o la carpeta\n");
    }
    // An unknown command is a word of the command line, escaped too.
    EXPECT_EQ(Run({"\x1b[31m", "a", "b"}).err.rfind("sigilo-cli: orden desconocida: \\x1b[31m (", 0), 0u);
}

TEST_F(Report, EachKindOfFailureGetsOneLineAndItsStatus)
{
    // Building a Reader over bytes that are not a protected document throws, and Reported must
    // turn that into ProblemText for NotAge under the name doc.age.
    const auto notAge = [] {
        const std::string bytes = "esto no es un documento protegido\n";
        std::size_t at = 0;
        const sigilo::protect::Reader reader(
            [&](char* to, std::size_t n) {
                // std::string::copy hands out at most n bytes from offset at and returns how many
                // it copied, 0 once at reaches the end, which reads as end of input.
                const std::size_t k = bytes.copy(to, n, at);
                at += k;
                return k;
            },
            "frase");
    };
    struct Case {
        std::function<void()> job;
        int status;
        std::string said;
    };
    // No exception gives kExitDone and no output; each thrown kind gives kExitFailed and one line,
    // and bad_alloc's line has no file name.
    const Case cases[] = {
        {[] {}, sigilo::cli::kExitDone, ""},
        {[] { throw sigilo::Failure("a.txt", "roto"); }, sigilo::cli::kExitFailed, "sigilo-cli: a.txt: roto\n"},
        {[] { throw sigilo::Failure::FromErrno("a.txt", EACCES); }, sigilo::cli::kExitFailed,
         "sigilo-cli: a.txt: Permiso denegado\n"},
        {[] { throw std::bad_alloc(); }, sigilo::cli::kExitFailed, "sigilo-cli: No hay memoria suficiente\n"},
        {notAge, sigilo::cli::kExitFailed,
         "sigilo-cli: doc.age: " + std::string(sigilo::protect::ProblemText(sigilo::protect::Problem::NotAge)) + "\n"},
    };
    for (const auto& c : cases) {
        const auto [status, said] = ReportOf(c.job);
        EXPECT_EQ(status, c.status) << said;
        EXPECT_EQ(said, c.said);
    }
}

TEST_F(Report, AUsageErrorGivesTheReasonAndTheUsageLine)
{
    const auto r = Run({"scramble", "a", "b"});
    EXPECT_EQ(r.status, sigilo::cli::kExitUsage);
    EXPECT_EQ(r.err.rfind("sigilo-cli: orden desconocida: scramble", 0), 0u) << r.err;
    // A usage error writes exactly two lines: the reason, then the usage line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("\nUso: sigilo-cli "), std::string::npos) << r.err;
    const auto p = Run({"protect", "--armor", "a"});
    EXPECT_EQ(p.status, sigilo::cli::kExitUsage);
    // Missing operands give the reason and then UsageLine for the command that was named, here
    // protect.
    EXPECT_EQ(p.err, "sigilo-cli: se esperan una orden, ENTRADA y SALIDA\n" + sigilo::cli::UsageLine("protect"));
    EXPECT_NE(p.err.find("\nUso: sigilo-cli protect ("), std::string::npos) << p.err;
}

} // namespace
