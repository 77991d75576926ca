// protect and unprotect: an INPUT that changes while it is read.
#include "tests/cli/CliTestUtil.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>

namespace {

class Protect : public CliTest {};

TEST_F(Protect, AnInputThatChangesWhileReadFailsAndLeavesTheOutput)
{
    // The passphrase comes from a named pipe, so the change falls between
    // the INPUT's opening and its reading.
    const std::string in = Path("in").string();
    const std::string original = std::string(3 << 20, 'a') + "fin";
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"shrinks", [&] { fs::resize_file(in, 1 << 20); }},
        {"grows", [&] { std::ofstream(in, std::ios::binary | std::ios::app) << "más"; }},
        {"rewritten, same size",
         [&] {
             std::fstream(in, std::ios::binary | std::ios::in | std::ios::out) << "b";
             const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
             ::utimensat(AT_FDCWD, in.c_str(), later, 0);
         }},
    };
    ASSERT_EQ(::mkfifo(Path("frase").c_str(), 0600), 0);
    for (const auto& c : cases) {
        WriteFile(in, original);
        WriteFile(Path("out"), "lo de antes");
        std::thread feeder([&] {
            std::ofstream phrase(Path("frase"), std::ios::binary); // waits for the run to open it
            c.change();
            phrase << "frase\n";
        });
        const auto r = Run({"protect", "--password-file", Path("frase"), "--work-factor", "10", in, Path("out")});
        feeder.join();
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "sigilo-cli: " + in + ": el archivo cambió mientras se leía\n") << c.name;
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes") << c.name;
    }
    // Unchanged, it is protected whole.
    WriteFile(in, original);
    WriteFile(Path("frase2"), "frase\n");
    ASSERT_EQ(Run({"protect", "--password-file", Path("frase2"), "--work-factor", "10", in, Path("out")}).status, 0);
    const auto back = Run({"unprotect", "--password-file", Path("frase2"), Path("out"), "-"});
    EXPECT_EQ(back.out, original);
}

TEST_F(Protect, AnUnprotectInputChangedBeforeItsSecondReadingWritesNothing)
{
    // Into a stream the file is read twice; a change after it was opened
    // (here its time, so that the first reading still proves it) stops the
    // run before anything is written.
    const std::string doc = Path("doc").string();
    WriteFile(Path("frase2"), "frase\n");
    WriteFile(Path("plain"), std::string(200000, 'p'));
    ASSERT_EQ(Run({"protect", "--password-file", Path("frase2"), "--work-factor", "10", Path("plain"), doc}).status, 0);
    ASSERT_EQ(::mkfifo(Path("frase").c_str(), 0600), 0);
    std::thread feeder([&] {
        std::ofstream phrase(Path("frase"), std::ios::binary);
        const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
        ::utimensat(AT_FDCWD, doc.c_str(), later, 0);
        phrase << "frase\n";
    });
    const auto r = Run({"unprotect", "--password-file", Path("frase"), doc, "-"});
    feeder.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sigilo-cli: " + doc +
                         ": el archivo cambi\xc3\xb3 mientras se le\xc3\xad"
                         "a\n");
    EXPECT_EQ(r.out, "");
}

} // namespace
