/*
 * Checks ParseArgs: accepted command lines must give the expected command, kind, password source,
 * input and output, and rejected ones must throw UsageError whose message contains a given Spanish
 * fragment and never the word passed as a password. Further cases check the defaults of the
 * protect options, repeatable key options, and that the usage line a UsageError carries is the one
 * for the command that was given.
 */
#include "cli/Args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using sigilo::RunKind;
using sigilo::cli::Command;
using sigilo::cli::ParseArgs;
using sigilo::cli::UsageError;

TEST(Args, WordsThatMakeACommand)
{
    struct Case {
        std::vector<std::string> args;
        Command command;
        RunKind kind;
        std::string passwordFile; // "" for none
        bool passwordStdin;
        std::string input, output;
    };
    // Options may come before the command word, and a value after --password-file is taken as
    // given even when it looks like an option. --help and --version win even with names missing or
    // an unknown command word. A leading "--" ends options before the command word, yet a later
    // "--" is read as a name.
    const Case cases[] = {
        {{"encrypt", "a", "b"}, Command::Run, RunKind::Encrypt, "", false, "a", "b"},
        {{"decrypt", "-", "-"}, Command::Run, RunKind::Decrypt, "", false, "-", "-"},
        {{"--password-file", "k", "decrypt", "a", "b"}, Command::Run, RunKind::Decrypt, "k", false, "a", "b"},
        {{"encrypt", "--password-stdin", "a", "b"}, Command::Run, RunKind::Encrypt, "", true, "a", "b"},
        // From INPUT on, and after "--", words that look like options are names.
        {{"encrypt", "in", "-h"}, Command::Run, RunKind::Encrypt, "", false, "in", "-h"},
        {{"decrypt", "in", "--version"}, Command::Run, RunKind::Decrypt, "", false, "in", "--version"},
        {{"encrypt", "in", "--"}, Command::Run, RunKind::Encrypt, "", false, "in", "--"},
        {{"encrypt", "--", "-h", "--password-stdin"},
         Command::Run,
         RunKind::Encrypt,
         "",
         false,
         "-h",
         "--password-stdin"},
        {{"--", "decrypt", "--", "-"}, Command::Run, RunKind::Decrypt, "", false, "--", "-"},
        {{"encrypt", "--password-file", "--version", "a", "b"},
         Command::Run,
         RunKind::Encrypt,
         "--version",
         false,
         "a",
         "b"},
        {{"encrypt", "--password-file", "-h", "a", "b"}, Command::Run, RunKind::Encrypt, "-h", false, "a", "b"},
        {{"encrypt", "--password-file", "-x", "a", "b"}, Command::Run, RunKind::Encrypt, "-x", false, "a", "b"},
        {{"encrypt", "--help"}, Command::Help, RunKind::Encrypt, "", false, "", ""},
        {{"-h"}, Command::Help, RunKind::Encrypt, "", false, "", ""},
        {{"x", "--version", "y"}, Command::Version, RunKind::Encrypt, "", false, "", ""},
        {{"protect", "--password-stdin", "a", "b"}, Command::Protect, RunKind::Encrypt, "", true, "a", "b"},
        {{"unprotect", "--password-file", "k", "a", "-"}, Command::Unprotect, RunKind::Encrypt, "k", false, "a", "-"},
    };
    for (const auto& c : cases) {
        const auto o = ParseArgs(c.args);
        EXPECT_EQ(o.command, c.command) << testing::PrintToString(c.args);
        // Help and Version carry no other fields worth checking, so the loop moves on.
        if (o.command == Command::Help || o.command == Command::Version)
            continue;
        EXPECT_EQ(o.kind, c.kind);
        // value_or("") lets a row's "" stand for no password file.
        EXPECT_EQ(o.passwordFile.value_or(""), c.passwordFile);
        EXPECT_EQ(o.passwordStdin, c.passwordStdin);
        EXPECT_EQ(o.input, c.input);
        EXPECT_EQ(o.output, c.output);
    }
}

TEST(Args, WordsThatDoNot)
{
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    // An option after INPUT is a name, so it makes one word too many; --bogus is reported before
    // the missing value of --password-file; work factors must be decimal whole numbers from 10 to
    // 22.
    const Case cases[] = {
        {{}, "se esperan una orden"},
        {{"encrypt", "a"}, "se esperan una orden"},
        {{"encrypt", "a", "b", "c"}, "se esperan una orden"},
        {{"encrypt", "a", "--password-stdin", "b"}, "se esperan una orden"},
        {{"encrypt", "a", "b", "--help"}, "se esperan una orden"},
        {{"encrypt", "--", "--password-stdin", "a", "b"}, "se esperan una orden"},
        {{"scramble", "a", "b"}, "orden desconocida: scramble"},
        {{"encrypt", "--password", "secreto", "a", "b"}, "opción desconocida: --password"},
        {{"encrypt", "a", "b", "--password-file"}, "se esperan una orden"},
        {{"encrypt", "--password-file"}, "falta el archivo"},
        {{"encrypt", "--password-stdin", "-", "b"}, "la entrada estándar no puede dar a la vez"},
        {{"encrypt", "--password-stdin", "--password-file", "p", "a", "b"}, "no van juntas"},
        {{"protect", "a", "b"}, "protect necesita --password-file o --password-stdin, o bien -r o -R"},
        {{"unprotect", "a", "b"}, "unprotect necesita --password-file o --password-stdin, o bien -i"},
        {{"protect", "--password-stdin", "-r", "age1x", "a", "b"}, "una frase de paso o destinatarios, no las dos"},
        {{"protect", "-r", "age1x", "--work-factor", "12", "a", "b"}, "--work-factor es de la frase de paso"},
        {{"protect", "-r"}, "falta el valor de -r"},
        {{"unprotect", "-R", "f", "a", "b"}, "-r y -R son solo de protect"},
        {{"protect", "-i", "k", "a", "b"}, "-i es solo de unprotect"},
        {{"unprotect", "-i", "k", "-o", "x", "a", "b"}, "-o y --protect son solo de keygen"},
        {{"recipient", "--protect", "k"}, "-o y --protect son solo de keygen"},
        {{"keygen", "out"}, "keygen no toma ENTRADA ni SALIDA"},
        {{"keygen", "--password-stdin"}, "solo con --protect"},
        {{"keygen", "--armor"}, "solo con --protect"},
        {{"recipient"}, "recipient toma un ARCHIVO-DE-CLAVES"},
        {{"recipient", "a", "b"}, "recipient toma un ARCHIVO-DE-CLAVES"},
        {{"recipient", "--password-stdin", "-"}, "la entrada estándar no puede dar a la vez"},
        {{"recipient", "--armor", "k"}, "solo de protect"},
        {{"encrypt", "--armor", "a", "b"}, "solo de protect"},
        {{"unprotect", "--password-stdin", "--work-factor", "12", "a", "b"}, "solo de protect"},
        {{"protect", "--password-stdin", "--work-factor", "9", "a", "b"}, "de 10 a 22"},
        {{"protect", "--password-stdin", "--work-factor", "23", "a", "b"}, "de 10 a 22"},
        {{"protect", "--password-stdin", "--work-factor", "1e1", "a", "b"}, "de 10 a 22"},
        {{"protect", "--password-stdin", "a", "b", "--work-factor"}, "se esperan una orden"},
        {{"protect", "--password-stdin", "--work-factor"}, "falta el número"},
        {{"encrypt", "--bogus", "--password-file"}, "opción desconocida: --bogus"},
    };
    for (const auto& c : cases) {
        try {
            (void)ParseArgs(c.args);
            // ParseArgs returning at all is a failure for these cases.
            ADD_FAILURE() << "accepted " << testing::PrintToString(c.args);
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
            // "secreto" is the value given to an unknown --password option, and no message may
            // repeat it.
            EXPECT_EQ(std::string(e.what()).find("secreto"), std::string::npos);
        }
    }
}

TEST(Args, ProtectOptions)
{
    const auto plain = ParseArgs({"protect", "--password-stdin", "a", "b"});
    EXPECT_FALSE(plain.armor);
    // Without --work-factor, protect uses 18; armor is off unless asked for.
    EXPECT_EQ(plain.workFactor, 18);
    const auto chosen = ParseArgs({"protect", "--armor", "--work-factor", "10", "--password-stdin", "a", "b"});
    EXPECT_TRUE(chosen.armor);
    EXPECT_EQ(chosen.workFactor, 10);
}

TEST(Args, KeyOptions)
{
    // -r and -R may repeat and mix; each is kept in its own list, in the order given.
    const auto protect = ParseArgs({"protect", "-r", "age1a", "-R", "f", "-r", "age1b", "--armor", "in", "out"});
    EXPECT_EQ(protect.command, Command::Protect);
    EXPECT_EQ(protect.recipients, (std::vector<std::string>{"age1a", "age1b"}));
    EXPECT_EQ(protect.recipientFiles, (std::vector<std::string>{"f"}));
    EXPECT_TRUE(protect.armor);
    EXPECT_FALSE(protect.passwordStdin);
    const auto unprotect = ParseArgs({"unprotect", "-i", "k1", "-i", "k2", "--password-file", "p", "in", "-"});
    EXPECT_EQ(unprotect.command, Command::Unprotect);
    EXPECT_EQ(unprotect.identityFiles, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(unprotect.passwordFile.value_or(""), "p");
    EXPECT_EQ(unprotect.output, "-");
    const auto keygen = ParseArgs({"keygen"});
    EXPECT_EQ(keygen.command, Command::Keygen);
    // keygen writes to "-" unless -o names a file.
    EXPECT_EQ(keygen.output, "-");
    EXPECT_FALSE(keygen.protectKey);
    const auto sealed = ParseArgs({"keygen", "--protect", "--armor", "--work-factor", "10", "-o", "k.age"});
    EXPECT_EQ(sealed.output, "k.age");
    EXPECT_TRUE(sealed.protectKey && sealed.armor);
    EXPECT_EQ(sealed.workFactor, 10);
    const auto recipient = ParseArgs({"recipient", "--password-stdin", "k.age"});
    EXPECT_EQ(recipient.command, Command::Recipient);
    // recipient takes its key file as its input.
    EXPECT_EQ(recipient.input, "k.age");
    EXPECT_TRUE(recipient.passwordStdin);
}

TEST(Args, TheUsageLineIsTheCommandsOwn)
{
    struct Case {
        std::vector<std::string> args;
        std::string usage; // how the first line begins
        std::string more;  // how each further line begins ("" when there is none)
        // The number of newlines, one per usage line.
        long lines;
    };
    // protect and unprotect give two lines, the second indented under "Uso: "; an unknown or
    // missing command word gives the general line listing every command.
    const Case cases[] = {
        {{"protect", "a", "b"},
         "Uso: sigilo-cli protect (--password-file ARCHIVO | --password-stdin) [--armor]",
         "     sigilo-cli protect ",
         2},
        {{"unprotect", "--armor", "--password-stdin", "a", "b"},
         "Uso: sigilo-cli unprotect (--password-file",
         "     sigilo-cli unprotect ",
         2},
        {{"decrypt", "a"}, "Uso: sigilo-cli encrypt|decrypt [--password-file", "", 1},
        {{"--bogus", "encrypt", "a", "b"}, "Uso: sigilo-cli encrypt|decrypt [--password-file", "", 1},
        {{"scramble", "a", "b"},
         "Uso: sigilo-cli encrypt|decrypt|protect|unprotect|keygen|recipient ... («sigilo-cli --help»",
         "",
         1},
        {{}, "Uso: sigilo-cli encrypt|decrypt|protect|unprotect|keygen|recipient ...", "", 1},
        {{"keygen", "x"}, "Uso: sigilo-cli keygen [-o ARCHIVO] [--protect", "", 1},
        {{"recipient"},
         "Uso: sigilo-cli recipient [--password-file ARCHIVO | --password-stdin] ARCHIVO-DE-CLAVES",
         "",
         1},
    };
    for (const auto& c : cases) {
        try {
            (void)ParseArgs(c.args);
            ADD_FAILURE() << "accepted " << testing::PrintToString(c.args);
        } catch (const UsageError& e) {
            const std::string& usage = e.UsageLine();
            // rfind with position 0 tests only whether usage starts with c.usage.
            EXPECT_EQ(usage.rfind(c.usage, 0), 0u) << usage;
            EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), c.lines) << usage;
            EXPECT_EQ(usage.back(), '\n');
            // Visits each newline followed by more text; the last newline ends the string and
            // stops the loop, so one-line usages never compare c.more.
            for (auto at = usage.find('\n'); at + 1 < usage.size(); at = usage.find('\n', at + 1)) {
                EXPECT_EQ(usage.compare(at + 1, c.more.size(), c.more), 0) << usage;
            }
        }
    }
}
