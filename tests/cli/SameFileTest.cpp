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

TEST_F(SameFile, IsRefusedWhereTheOutputWouldGoIntoInputItself)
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
        // Another hard link of INPUT named as OUTPUT.
        {{"encrypt", f, Path("otro-nombre")}, "", "", 0, true},
        {with(unprotect, {f, Path("otro-nombre")}), "", "", 0, false},
        // A descriptor of INPUT, or standard output on it (">> f", "> f").
        {{"encrypt", f, "/dev/fd/9"}, "", f, O_APPEND, true},
        {{"decrypt", "-", "-"}, f, f, O_APPEND, true},
        {with(protect, {f, "-"}), "", f, O_APPEND, true},
        {with(protect, {"-", "-"}), f, f, O_APPEND, true},
        {with(unprotect, {f, "-"}), "", f, O_APPEND, false},
        // INPUT a stream that is the file named as OUTPUT.
        {with(protect, {"-", Path("enlace")}), f, "", 0, true},
        {with(unprotect, {"-", f}), f, "", 0, false},
        {{"encrypt", "-", Path("otro-nombre")}, f, "", 0, true},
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

// A named OUTPUT that is the named INPUT is written to a new file and put in
// place at the end: a conversion in place, for every command, through a
// symbolic link too, which stays a link.
TEST_F(SameFile, ANamedInputIsConvertedInPlace)
{
    const std::string frase = Path("frase").string();
    WriteFile(frase, "frase\n");
    const std::string f = Path("f").string();
    const std::string link = Path("enlace").string();
    fs::create_symlink("f", link);
    const std::string text = std::string(100000, 't') + "\r\nfin\r\n";
    const std::vector<std::string> pw = {"--password-file", frase};
    for (const std::string& out : {f, link}) {
        WriteFile(f, text);
        std::vector<std::string> protect = {"protect", "--work-factor", "10", "--password-file", frase, f, out};
        std::vector<std::string> unprotect = {"unprotect", "--password-file", frase, f, out};
        for (const auto& args : {std::vector<std::string>{"encrypt", f, out}, std::vector<std::string>{"decrypt", f, out},
                                 protect, unprotect}) {
            const std::string before = ReadFile(f);
            const auto r = Run(args);
            EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << r.err;
            EXPECT_NE(ReadFile(f), before) << testing::PrintToString(args);
            EXPECT_TRUE(fs::is_symlink(link));
        }
        EXPECT_EQ(ReadFile(f), text) << out;
        EXPECT_EQ(Run({"encrypt", f, out}).status, 0);
        EXPECT_EQ(ReadFile(f), Enciphered(text));
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"enlace", "f", "frase"}));
}

// OUTPUT is never a key file, a recipients list or the password file, through
// any name or a redirected standard output; nothing is read or asked first.
TEST_F(SameFile, OutputIsNeverAFileTheRunReads)
{
    const std::string f = Path("f").string();
    const std::string key = Path("key.txt").string();
    const std::string friends = Path("friends.txt").string();
    const std::string pw = Path("pw").string();
    fs::create_symlink("key.txt", Path("enlace"));
    struct Case {
        std::vector<std::string> args;
        std::string in, out; // standard input and output, "" for none
        std::string victim;  // the file that must stay as it was
        std::string said;
    };
    const Case cases[] = {
        {{"unprotect", "-i", key, f, key}, "", "", key, "el archivo de claves «" + key + "»"},
        {{"unprotect", "-i", key, f, Path("enlace")}, "", "", key, "el archivo de claves «" + key + "»"},
        {{"unprotect", "-i", friends, "-i", key, f, "-"}, "", key, key, "el archivo de claves «" + key + "»"},
        {{"unprotect", "-i", "-", f, "-"}, key, key, key, "la entrada estándar, de la que se lee una clave"},
        {{"protect", "-R", friends, Path("plano"), friends}, "", "", friends,
         "la lista de destinatarios «" + friends + "»"},
        {{"protect", "-R", friends, Path("plano"), "-"}, "", friends, friends,
         "la lista de destinatarios «" + friends + "»"},
        {{"protect", "--password-file", pw, Path("plano"), pw}, "", "", pw, "el archivo de la frase de paso «" + pw + "»"},
        {{"unprotect", "--password-file", pw, f, pw}, "", "", pw, "el archivo de la frase de paso «" + pw + "»"},
        {{"encrypt", "--password-file", pw, Path("plano"), pw}, "", "", pw, "el archivo de la contraseña «" + pw + "»"},
        {{"decrypt", "--password-file", pw, Path("plano"), "-"}, "", pw, pw, "el archivo de la contraseña «" + pw + "»"},
        {{"encrypt", "--password-stdin", Path("plano"), pw}, pw, "", pw,
         "la entrada estándar, de la que se lee la contraseña"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("plano"), "hola\r\n");
        WriteFile(key, "# clave\nAGE-SECRET-KEY-1EGTZVFFV20835NWYV6270LXYVK2VKNX2MMDKWYKLMGR48UAWX40Q2P2LM0\n");
        WriteFile(friends, "age1xmwwc06ly3ee5rytxm9mflaz2u56jjj36s0mypdrwsvlul66mv4q47ryef\n");
        WriteFile(pw, "frase\n");
        ASSERT_EQ(Run({"protect", "-R", friends, Path("plano"), f}).status, 0);
        const std::string before = ReadFile(c.victim);
        const auto r = RunOn(c.args, c.in, c.out, O_APPEND);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        const std::string said = ": es el mismo archivo que " + c.said + "\n";
        EXPECT_EQ(r.err.substr(std::min(r.err.size(), r.err.rfind(said))), said) << testing::PrintToString(c.args);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(ReadFile(c.victim), before) << testing::PrintToString(c.args);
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
