// A regular OUTPUT replaced whole: links, modes, long names.
#include "tests/cli/CliTestUtil.h"

namespace {

class ReplacedFile : public CliTest {};

TEST_F(ReplacedFile, LinksAreFollowedAndTheModeKeptWithoutSetId)
{
    struct Case {
        mode_t before, after;
    };
    const Case cases[] = {{0640, 0640}, {0600, 0600}, {04755, 0755}, {02775, 0775}, {01644, 01644}};
    fs::create_directory(Path("real"));
    const std::string plain = "uno\r\ndos";
    for (const auto& c : cases) {
        WriteFile(Path("real/doc.txt"), plain);
        ASSERT_EQ(::chmod(Path("real/doc.txt").c_str(), c.before), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(Path("real/doc.txt").c_str(), 1234, 5678), 0);
        }
        fs::remove(Path("hop"));
        fs::remove(Path("doc.txt"));
        fs::create_symlink("real/doc.txt", Path("hop"));
        fs::create_symlink("hop", Path("doc.txt")); // a link to a link
        const auto r = Run({"encrypt", Path("doc.txt"), Path("doc.txt")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(Path("doc.txt")));
        EXPECT_TRUE(fs::is_symlink(Path("hop")));
        EXPECT_EQ(ReadFile(Path("real/doc.txt")), Enciphered(plain));
        struct stat st {};
        ASSERT_EQ(::stat(Path("real/doc.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        EXPECT_EQ(Files(Path("real")), std::vector<std::string>{"doc.txt"});
    }
    // A link to a name that does not exist yet makes that file.
    fs::create_symlink("real/nuevo.txt", Path("nuevo.txt"));
    ASSERT_EQ(Run({"encrypt", "-", Path("nuevo.txt")}, plain).status, 0);
    EXPECT_EQ(ReadFile(Path("real/nuevo.txt")), Enciphered(plain));
    EXPECT_TRUE(fs::is_symlink(Path("nuevo.txt")));
}

TEST_F(ReplacedFile, NamesUpToTheLongestAFolderTakes)
{
    for (const std::size_t length : {240u, 241u, 250u, 255u}) {
        const std::string name(length, 'n');
        const auto r = Run({"encrypt", "-", Path(name)}, "texto");
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(ReadFile(Path(name)), Enciphered("texto"));
        fs::remove(Path(name));
    }
    EXPECT_TRUE(Files().empty());
}

} // namespace
