// sigilo-cli as an ordinary user under small limits on locked memory: the
// secrets are locked where the limit allows, and a failure is said once.
#include "tests/cli/CliTestUtil.h"
#include "tests/support/Unprivileged.h"

#include <string>
#include <vector>

namespace {

class LockedMemory : public CliTest {};

// A part of the warning, counted in what the tool writes to standard error.
const std::string kWarning = "no se ha podido bloquear la memoria";

// Counts the places where what occurs in text; each search starts one past the last hit.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(LockedMemory, SaidOnceWhenNothingCanBeLockedAndNotOtherwise)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's mlock locks nothing and always succeeds";
#endif
    // A plain text of 300003 bytes, protected once as this test's user with the usual limits, to
    // be opened below under each limit.
    const std::string plain = std::string(300000, 'x') + "fin";
    WriteFile(Path("plano"), plain);
    WriteFile(Path("frase"), "una frase\n");
    ASSERT_EQ(Run({"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("plano"), Path("doc.age")})
                  .status,
              0);
    struct Case {
        // Given to Unprivileged as both of its arguments, in bytes: 0 leaves nothing to lock, 64
        // KiB leaves enough for the secrets.
        rlim_t limit;
        std::vector<std::string> args;
        std::size_t warnings;
    };
    const Case cases[] = {
        {0, {"unprotect", "--password-file", Path("frase"), Path("doc.age"), "-"}, 1},
        {0, {"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("plano"), "-"}, 1},
        {64 << 10, {"unprotect", "--password-file", Path("frase"), Path("doc.age"), "-"}, 0},
        {64 << 10, {"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("plano"), "-"}, 0},
    };
    for (const auto& c : cases) {
        // In a child process, since the change of user cannot be undone in this one.
        const int status = InChild([&] {
            // The files are opened before the user changes, as a shell would.
            const int out = ::open(Path(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(Path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // kCannotSetUp when the child cannot become an ordinary user; that status then fails
            // the check on the status below.
            if (!Unprivileged(c.limit, c.limit))
                return kCannotSetUp;
            return sigilo::cli::CliMain(c.args, {0, out, err});
        });
        const std::string err = ReadFile(Path(".stderr"));
        ASSERT_EQ(status, 0) << c.args[0] << " under " << c.limit << ": " << err;
        // One warning when nothing can be locked, none under 64 KiB, for protect and for unprotect
        // alike.
        EXPECT_EQ(Count(err, kWarning), c.warnings) << c.args[0] << " under " << c.limit << ": " << err;
        if (c.args[0] == "unprotect") {
            EXPECT_TRUE(ReadFile(Path(".stdout")) == plain);
        }
    }
}
