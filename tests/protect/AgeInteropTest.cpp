// Recipients and identities against Debian's age and age-keygen, both ways,
// binary and armored. Skipped where the tools are not installed.
#include "protect/Age.h"
#include "protect/AgeKeys.h"

#include "tests/protect/AgeVectors.h"
#include "tests/support/ToolRun.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace sigilo::protect;
using sigilo::protect::test::RandomBytes;
using sigilo::test::Installed;
using sigilo::test::Succeeded;
using sigilo::test::Tool;
using sigilo::test::ToolOnATerminal;
using sigilo::test::ToolRun;

namespace {

namespace fs = std::filesystem;

// The same non-ASCII passphrase is typed to age on a terminal and passed to ReadIdentityFile here,
// so both must read its bytes alike.
const char* const kPassphrase = "cigüeña ñandú 42";

class AgeInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the body. dir_ stays empty, so TearDown removes nothing.
        if (!Installed("age") || !Installed("age-keygen"))
            GTEST_SKIP() << "age and age-keygen are not installed";
        // mkdtemp replaces the XXXXXX in name with a unique suffix and creates the directory, or
        // gives nullptr on failure.
        char name[] = "/tmp/sigilo-age-interop-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override
    {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    [[nodiscard]] std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Put(const std::string& name, std::string_view bytes) const
    {
        // The file is written in binary so random bytes are stored unchanged. The temporary stream
        // flushes and closes at the end of the statement.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    [[nodiscard]] std::string Get(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A new identity file from age-keygen, and its recipient from age-keygen -y.
    [[nodiscard]] std::string Keygen(const std::string& name) const
    {
        EXPECT_TRUE(Succeeded(Tool({"age-keygen", "-o", Path(name)})));
        const ToolRun y = Tool({"age-keygen", "-y", Path(name)});
        EXPECT_TRUE(Succeeded(y));
        // age-keygen -y prints the recipient followed by a newline, and only the text before that
        // newline is kept.
        return y.out.substr(0, y.out.find('\n'));
    }

private:
    fs::path dir_;
};

} // namespace

TEST_F(AgeInterop, AgeKeygensIdentityReadsAndOursOpensWithAge)
{
    const std::string recipient = Keygen("key.txt");
    const auto ids = ReadIdentityFile(Get("key.txt"));
    ASSERT_EQ(ids.size(), 1u);
    // The recipient derived from our parsed identity must equal the one age-keygen gives for the
    // same file.
    EXPECT_EQ(ids[0].Recipient().Text(), recipient);
    for (const bool armor : {false, true}) {
        // The binary case uses 200000 bytes, which span several of age's 64 KiB payload chunks;
        // the armored case uses exactly 65536.
        const std::string plain = RandomBytes(armor ? 65536 : 200000);
        Put("plain", plain);
        Put("ours.age", ProtectBytesFor(plain, {ParseRecipient(recipient)}, armor));
        ASSERT_TRUE(Succeeded(Tool({"age", "-d", "-i", Path("key.txt"), "-o", Path("back"), Path("ours.age")})));
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing hundreds of KiB of
        // random bytes.
        EXPECT_TRUE(Get("back") == plain) << "armor " << armor;
    }
}

TEST_F(AgeInterop, AgesFilesForOurRecipientOpenHere)
{
    const X25519Identity id = X25519Identity::Generate();
    const SecureBytes idFile = IdentityFileText(id);
    Put("ours.key", idFile.View());
    // age-keygen -y of our identity file gives our recipient.
    const ToolRun y = Tool({"age-keygen", "-y", Path("ours.key")});
    ASSERT_TRUE(Succeeded(y));
    // The whole output is compared, newline included, so age-keygen must derive exactly our
    // recipient text from our identity file.
    EXPECT_EQ(y.out, id.Recipient().Text() + "\n");

    const std::string plain = RandomBytes(70000);
    Put("plain", plain);
    // The file starts with a # comment line, which age must skip before reading the recipient.
    Put("recipients.txt", "# para mí\n" + id.Recipient().Text() + "\n");
    ASSERT_TRUE(Succeeded(Tool({"age", "-r", id.Recipient().Text(), "-o", Path("r.age"), Path("plain")})));
    ASSERT_TRUE(Succeeded(Tool({"age", "-a", "-R", Path("recipients.txt"), "-o", Path("R.age"), Path("plain")})));
    const auto ids = ReadIdentityFile(Get("ours.key"));
    // Only R.age was made with -a, so only it may be taken for armor.
    EXPECT_FALSE(IsArmored(Get("r.age")));
    EXPECT_TRUE(IsArmored(Get("R.age")));
    EXPECT_TRUE(UnprotectBytesWith(Get("r.age"), ids).View() == plain);
    EXPECT_TRUE(UnprotectBytesWith(Get("R.age"), ids).View() == plain);
}

TEST_F(AgeInterop, ThreeRecipientsEachOpenAlone)
{
    const std::string a = Keygen("a.txt");
    const std::string b = Keygen("b.txt");
    const X25519Identity c = X25519Identity::Generate();
    Put("c.txt", IdentityFileText(c).View());
    const std::string plain = RandomBytes(1000);
    Put("plain", plain);
    // Ours for the three, opened by age with each key alone, and by us.
    Put("ours.age", ProtectBytesFor(plain, ParseRecipientsFile(a + "\n" + b + "\n" + c.Recipient().Text() + "\n")));
    for (const char* key : {"a.txt", "b.txt", "c.txt"}) {
        ASSERT_TRUE(Succeeded(Tool({"age", "-d", "-i", Path(key), "-o", Path("back"), Path("ours.age")}))) << key;
        EXPECT_TRUE(Get("back") == plain) << key;
        // back is removed after each key, so a run that fails to write it cannot pass on the
        // previous key's output.
        fs::remove(Path("back"));
    }
    // age's for the three, opened by us with each key alone.
    ASSERT_TRUE(
        Succeeded(Tool({"age", "-r", a, "-r", b, "-r", c.Recipient().Text(), "-o", Path("age.age"), Path("plain")})));
    for (const char* key : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(UnprotectBytesWith(Get("age.age"), ReadIdentityFile(Get(key))).View() == plain) << key;
}

TEST_F(AgeInterop, PassphraseProtectedIdentityFilesBothWays)
{
    // age-keygen's identity, protected by age -p, opens here.
    const std::string recipient = Keygen("key.txt");
    // age -p asks for the passphrase on a terminal, so it runs through ToolOnATerminal with
    // kPassphrase.
    ASSERT_TRUE(Succeeded(ToolOnATerminal({"age", "-p", "-o", Path("key.age"), Path("key.txt")}, kPassphrase)));
    const std::string protectedByAge = Get("key.age");
    // The file age wrote must be recognized as a protected identity before it is opened with the
    // passphrase.
    EXPECT_TRUE(IdentityFileIsProtected(protectedByAge));
    const auto ids = ReadIdentityFile(protectedByAge, kPassphrase);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].Recipient().Text(), recipient);

    // Ours, protected here, opens a document with age -d -i.
    const X25519Identity id = X25519Identity::Generate();
    // The identity file's own text is protected under the passphrase, so age -d must open ours.age
    // with it before it can use the identity inside.
    Put("ours.age", ProtectBytes(IdentityFileText(id).View(), kPassphrase, true, 10));
    const std::string plain = RandomBytes(5000);
    // The document is sealed only to id's recipient, so age can open it only through the identity
    // inside ours.age.
    Put("doc.age", ProtectBytesFor(plain, {id.Recipient()}));
    ASSERT_TRUE(Succeeded(
        ToolOnATerminal({"age", "-d", "-i", Path("ours.age"), "-o", Path("back"), Path("doc.age")}, kPassphrase)));
    EXPECT_TRUE(Get("back") == plain);
}
