// A redirected standard output written in place.
#include "tests/cli/CliTestUtil.h"

namespace {

class InPlaceStream : public CliTest {};

TEST_F(InPlaceStream, AFailedRunCutsARedirectedOutputBack)
{
    // "> out" and ">> out": written in place, and on failure cut back to
    // what the file held before the run.
    WriteFile(Path("in"), std::string(1 << 20, 'a'));
    for (const int append : {0, O_APPEND}) {
        WriteFile(Path("out"), "lo de antes");
        const std::string out = Path("out").string();
        const int status = InChild([&] {
            LimitFileSizes();
            const int o = ::open(out.c_str(), O_WRONLY | append);
            ::lseek(o, 0, SEEK_END);
            const int e = ::open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return sigilo::CliMain({"encrypt", Path("in"), "-"}, {0, o, e});
        });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes") << "append " << append;
        // And a run that succeeds adds after it.
        const int in = ::open(Path("in").c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(sigilo::CliMain({"encrypt", "-", "-"}, {in, o, 2}), 0);
        ::close(in);
        ::close(o);
        EXPECT_EQ(ReadFile(Path("out")), "lo de antes" + Enciphered(std::string(1 << 20, 'a')));
    }
}

} // namespace
