// SSH keys against ssh-keygen and Debian's age 1.1.1, both ways: keys that
// ssh-keygen makes (Ed25519, RSA 2048 to 4096, plain and encrypted at
// several bcrypt rounds, the PEM forms) read here; our stanzas opened by
// age -d -i; age -R's files opened here. Skipped where the tools are not
// installed.
#include "protect/SshKeys.h"
#include "protect/X25519Stanza.h"

#include "tests/protect/AgeVectors.h"
#include "tests/protect/SshTestUtil.h"
#include "tests/support/ToolRun.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace sigilo::protect;
using sigilo::protect::test::AgeFileFor;
using sigilo::protect::test::OpenAgeFile;
using sigilo::protect::test::RandomBytes;
using sigilo::test::Installed;
using sigilo::test::Succeeded;
using sigilo::test::Tool;
using sigilo::test::ToolOnATerminal;

namespace {

namespace fs = std::filesystem;

struct KeyKind {
    const char* name;
    std::vector<std::string> keygen; // what ssh-keygen is given besides -N, -C and -f
    bool encrypted;
    bool openssh; // OpenSSH's own form, which keeps the comment
    // age 1.1.1 reads an encrypted PEM key only beside its .pub file, and an
    // encrypted PKCS#8 key not at all.
    bool ageReads = true;
};

const KeyKind kKinds[] = {
    {"ed25519", {"-t", "ed25519"}, false, true},
    {"ed25519_a1", {"-t", "ed25519", "-a", "1"}, true, true},
    {"ed25519_a16", {"-t", "ed25519", "-a", "16"}, true, true},
    {"ed25519_a64", {"-t", "ed25519", "-a", "64"}, true, true},
    {"rsa2048", {"-t", "rsa", "-b", "2048"}, false, true},
    {"rsa2048_a16", {"-t", "rsa", "-b", "2048", "-a", "16"}, true, true},
    {"rsa3072_a5", {"-t", "rsa", "-b", "3072", "-a", "5"}, true, true},
    {"rsa4096", {"-t", "rsa", "-b", "4096"}, false, true},
    {"rsa2048_pem", {"-t", "rsa", "-b", "2048", "-m", "PEM"}, false, false},
    {"rsa2048_pem_enc", {"-t", "rsa", "-b", "2048", "-m", "PEM"}, true, false},
    {"rsa4096_pkcs8", {"-t", "rsa", "-b", "4096", "-m", "PKCS8"}, false, false},
    {"rsa2048_pkcs8_enc", {"-t", "rsa", "-b", "2048", "-m", "PKCS8"}, true, false, false},
};

// A passphrase of printable ASCII, new each run.
std::string RandomPassphrase()
{
    std::string p;
    for (const char c : RandomBytes(12 + static_cast<unsigned char>(RandomBytes(1)[0]) % 20u))
        p.push_back(static_cast<char>('!' + static_cast<unsigned char>(c) % 94));
    return p;
}

std::string ReadWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The keys of every kind, made once for the suite in a folder of its own,
// each with a passphrase of its own.
class SshInterop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Installed("ssh-keygen") || !Installed("age"))
            return;
        char name[] = "/tmp/sigilo-ssh-interop-XXXXXX";
        if (mkdtemp(name) == nullptr)
            return;
        dir_ = name;
        for (const KeyKind& k : kKinds) {
            passphrases_.push_back(RandomPassphrase());
            std::vector<std::string> args{"ssh-keygen", "-q"};
            args.insert(args.end(), k.keygen.begin(), k.keygen.end());
            args.insert(args.end(), {"-N", k.encrypted ? passphrases_.back() : "", "-C",
                                     std::string("sigilo-") + k.name, "-f", (dir_ / k.name).string()});
            made_ = made_ && Succeeded(Tool(args));
        }
    }
    static void TearDownTestSuite()
    {
        if (!dir_.empty())
            fs::remove_all(dir_);
        dir_.clear();
        passphrases_.clear();
    }
    void SetUp() override
    {
        if (dir_.empty())
            GTEST_SKIP() << "ssh-keygen (openssh-client) and age are not installed";
        ASSERT_TRUE(made_) << "ssh-keygen failed";
    }

    [[nodiscard]] static std::string Path(const std::string& name) { return (dir_ / name).string(); }
    static void Put(const std::string& name, std::string_view bytes)
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    [[nodiscard]] static std::string Get(const std::string& name) { return ReadWhole(Path(name)); }
    [[nodiscard]] static const std::string& Passphrase(const KeyKind& k)
    {
        return passphrases_.at(static_cast<std::size_t>(&k - kKinds));
    }
    [[nodiscard]] static std::string Pub(const KeyKind& k)
    {
        const std::string text = Get(std::string(k.name) + ".pub");
        return text.substr(0, text.find('\n'));
    }
    [[nodiscard]] static SshIdentity Identity(const KeyKind& k)
    {
        return SshIdentity::Read(Get(k.name), Passphrase(k));
    }

    // age -d -i, answering the key's passphrase on age's terminal.
    [[nodiscard]] static bool AgeOpens(const KeyKind& k, const std::string& file, const std::string& plain)
    {
        fs::remove(Path("back"));
        const auto run =
            ToolOnATerminal({"age", "-d", "-i", Path(k.name), "-o", Path("back"), Path(file)}, Passphrase(k));
        return Succeeded(run) && Get("back") == plain;
    }

private:
    static inline fs::path dir_;
    static inline std::vector<std::string> passphrases_;
    static inline bool made_ = true;
};

// "type BASE64" of a key line.
std::string KeyOnly(const std::string& line) { return line.substr(0, line.find(' ', line.find(' ') + 1)); }

} // namespace

TEST_F(SshInterop, KeysSsh_keygenMakesReadHereAsItReadsThem)
{
    for (const KeyKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const std::string pub = Pub(k);
        const std::string file = Get(k.name);
        EXPECT_EQ(InspectSshPrivateKey(file).encrypted, k.encrypted);
        const SshIdentity id = Identity(k);
        // The .pub line whole (with its comment) from OpenSSH's form; the
        // key alone from the PEM forms, which keep no comment.
        EXPECT_EQ(id.Recipient().Text(), k.openssh ? pub : KeyOnly(pub));
        EXPECT_EQ(id.Recipient(), SshRecipient::FromLine(pub));
        // ssh-keygen -y prints the public key of the private one.
        const auto y = Tool({"ssh-keygen", "-y", "-P", k.encrypted ? Passphrase(k) : "", "-f", Path(k.name)});
        ASSERT_TRUE(Succeeded(y));
        EXPECT_EQ(KeyOnly(y.out.substr(0, y.out.find('\n'))), id.Recipient().Key().Line());
        if (k.encrypted) {
            EXPECT_THROW((void)SshIdentity::Read(file, Passphrase(k) + "x"), AgeError);
        }
    }
}

TEST_F(SshInterop, OurStanzasOpenWithAge)
{
    const std::string plain = RandomBytes(70000);
    for (const KeyKind& k : kKinds) {
        if (!k.ageReads)
            continue;
        SCOPED_TRACE(k.name);
        // The recipient as a person gives it: the .pub line.
        const SshRecipient r = SshRecipient::FromLine(Pub(k));
        for (const bool armor : {false, true}) {
            Put("ours.age", AgeFileFor({&r.Get()}, plain, armor));
            EXPECT_TRUE(AgeOpens(k, "ours.age", plain)) << "armor " << armor;
        }
    }
}

TEST_F(SshInterop, AgesFilesForSshKeysOpenHere)
{
    const std::string plain = RandomBytes(100000);
    Put("plain", plain);
    for (const KeyKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        for (const bool armor : {false, true}) {
            std::vector<std::string> args{"age", "-R", Path(std::string(k.name) + ".pub"), "-o", Path("theirs.age")};
            if (armor)
                args.insert(args.begin() + 1, "-a");
            args.push_back(Path("plain"));
            ASSERT_TRUE(Succeeded(Tool(args)));
            EXPECT_EQ(OpenAgeFile(Get("theirs.age"), Identity(k).Get()), plain) << "armor " << armor;
        }
    }
}

TEST_F(SshInterop, SeveralRecipientsOfMixedKindsEachOpenAlone)
{
    const KeyKind& ed = kKinds[2];  // Ed25519, encrypted
    const KeyKind& rsa = kKinds[7]; // RSA 4096
    const X25519Identity x = X25519Identity::Generate();
    const SshIdentity edId = Identity(ed);
    const SshIdentity rsaId = Identity(rsa);
    const std::string plain = RandomBytes(5000);
    Put("plain", plain);

    // age's, for the three: each opens it here alone.
    Put("recipients", Pub(ed) + "\n" + x.Recipient().Text() + "\n" + Pub(rsa) + "\n");
    ASSERT_TRUE(Succeeded(Tool({"age", "-R", Path("recipients"), "-o", Path("theirs.age"), Path("plain")})));
    EXPECT_EQ(OpenAgeFile(Get("theirs.age"), edId.Get()), plain);
    EXPECT_EQ(OpenAgeFile(Get("theirs.age"), rsaId.Get()), plain);
    EXPECT_EQ(OpenAgeFile(Get("theirs.age"), x), plain);

    // Ours, for the three: age opens it with each SSH key alone.
    Put("ours.age", AgeFileFor({&x.Recipient(), &rsaId.Recipient().Get(), &edId.Recipient().Get()}, plain, true));
    EXPECT_TRUE(AgeOpens(ed, "ours.age", plain));
    EXPECT_TRUE(AgeOpens(rsa, "ours.age", plain));
}
