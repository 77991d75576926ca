// INPUT and OUTPUT that are one file, however they are named.
#include "tests/cli/CliTestUtil.h"

#include <string>
#include <vector>

namespace {

class SameFile : public CliTest {
protected:
    // Runs args in a child with standard input and output opened as given
    // ("": /dev/null), output on descriptor 9 too, and files of 64 KiB at the
    // most, so that a run that reads its own output ends.
    Outcome RunOn(const std::vector<std::string>& args, const std::string& in, const std::string& out, int outFlags)
    {
        const std::string err = Path(".stderr").string();
        const int status = InChild([&] {
            LimitFileSizes();
            const int i = ::open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
            const int o = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | outFlags);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::dup2(o, 9) != 9) // for /dev/fd/9
                return kCannotSetUp;
            return sigilo::cli::CliMain(args, {i, o, e});
        });
        return {status, "", ReadFile(err)};
    }
};

TEST_F(SameFile, IsRefusedForEveryCommandThroughAnyName)
{
    const std::string frase = Path("frase").string();
    WriteFile(frase, "frase\n");
    const std::string f = Path("f").string();
    fs::create_symlink("f", Path("enlace"));
    const std::string text = std::string(100000, 't') + "\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string in, out; // standard input and output, "" for none
        int outFlags;
        bool plain; // f holds text, else a protected document of it
    };
    const std::vector<std::string> protect = {"protect", "--password-file", frase, "--work-factor", "10"};
    const std::vector<std::string> unprotect = {"unprotect", "--password-file", frase};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const Case cases[] = {
        {{"encrypt", f, f}, "", "", 0, true},
        {{"decrypt", f, Path("enlace")}, "", "", 0, true},
        {{"encrypt", f, Path("otro-nombre")}, "", "", 0, true},
        {{"encrypt", f, "/dev/fd/9"}, "", f, O_APPEND, true},
        {{"decrypt", "-", "-"}, f, f, O_APPEND, true},
        {with(protect, {f, "-"}), "", f, O_APPEND, true},
        {with(protect, {"-", "-"}), f, f, O_APPEND, true},
        {with(protect, {"-", Path("enlace")}), f, "", 0, true},
        {with(unprotect, {f, "-"}), "", f, O_APPEND, false},
        {with(unprotect, {"-", f}), f, "", 0, false},
    };
    for (const auto& c : cases) {
        fs::remove(Path("otro-nombre"));
        WriteFile(f, text);
        if (!c.plain) {
            ASSERT_EQ(Run(with(protect, {f, Path("doc")})).status, 0);
            fs::rename(Path("doc"), f);
        }
        fs::create_hard_link(f, Path("otro-nombre"));
        const std::string before = ReadFile(f);
        const auto r = RunOn(c.args, c.in, c.out, c.outFlags);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_NE(r.err.find(": es el mismo archivo que ENTRADA\n"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(ReadFile(f), before) << testing::PrintToString(c.args);
    }
}

TEST_F(SameFile, ACharacterDeviceMayBeBothEnds)
{
    // Reading and writing a character device do not meet.
    for (const char* command : {"encrypt", "decrypt"}) {
        const auto r = Run({command, "/dev/null", "/dev/null"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

} // namespace
