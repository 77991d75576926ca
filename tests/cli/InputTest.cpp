// The INPUT: what is read, and what is refused.
#include "cli/Input.h"
#include "document/Failure.h"
#include "tests/cli/CliTestUtil.h"

namespace {

class InputFile : public CliTest {};

TEST_F(InputFile, AnInputThatNeverEndsIsRefused)
{
    sigilo::cli::Input zero("/dev/zero", 0);
    try {
        zero.Prepare(std::uint64_t{4} << 20);
        ADD_FAILURE() << "read it all";
    } catch (const sigilo::Failure& f) {
        EXPECT_EQ(f.File(), "/dev/zero");
        EXPECT_NE(f.Cause().find("4 MiB"), std::string::npos) << f.Cause();
    }
}

} // namespace
