// A regular OUTPUT replaced whole: links, modes, long names, and who may
// reach it afterwards (owner, group, ACL, extended attributes).
#include "tests/cli/CliTestUtil.h"

#include <sys/acl.h>
#include <sys/xattr.h>

namespace {

// Adds nothing to CliTest: each test here uses its Path, Run, WriteFile, ReadFile, Files and
// Enciphered on the test's own folder, as root or not, with no private mount.
class ReplacedFile : public CliTest {};

TEST_F(ReplacedFile, LinksAreFollowedAndTheModeKeptWithoutSetId)
{
    struct Case {
        mode_t before, after;
    };
    // Each case pairs a starting mode with the one expected after the run: 04755 comes back as
    // 0755 and 02775 as 0775, since the set-user-ID and set-group-ID bits are dropped, while the
    // sticky bit of 01644 stays.
    const Case cases[] = {{0640, 0640}, {0600, 0600}, {04755, 0755}, {02775, 0775}, {01644, 01644}};
    fs::create_directory(Path("real"));
    const std::string plain = "uno\r\ndos";
    for (const auto& c : cases) {
        WriteFile(Path("real/doc.txt"), plain);
        ASSERT_EQ(::chmod(Path("real/doc.txt").c_str(), c.before), 0);
        // Only root may give the file another owner and group, so ownership is set and checked
        // only when the tests run as root.
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(Path("real/doc.txt").c_str(), 1234, 5678), 0);
        }
        // The links from the previous case are removed first, because fs::create_symlink throws
        // when the name already exists.
        fs::remove(Path("hop"));
        fs::remove(Path("doc.txt"));
        // A relative target is resolved from the link's own folder, so doc.txt leads to hop and
        // hop leads to real/doc.txt.
        fs::create_symlink("real/doc.txt", Path("hop"));
        fs::create_symlink("hop", Path("doc.txt")); // a link to a link
        WriteFile(Path("plain.txt"), plain);
        const auto r = Run({"encrypt", Path("plain.txt"), Path("doc.txt")});
        ASSERT_EQ(r.status, 0) << r.err;
        // Both names must still be links afterwards: the run writes through them to the file at
        // the end of the chain and does not put a regular file in their place.
        EXPECT_TRUE(fs::is_symlink(Path("doc.txt")));
        EXPECT_TRUE(fs::is_symlink(Path("hop")));
        EXPECT_EQ(ReadFile(Path("real/doc.txt")), Enciphered(plain));
        struct stat st {};
        ASSERT_EQ(::stat(Path("real/doc.txt").c_str(), &st), 0);
        // Masking with 07777 keeps the permission bits and the three special bits; std::oct prints
        // the starting mode in octal when the check fails.
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        // The folder of the real file holds only doc.txt afterwards, so replacing it leaves no
        // other name behind there.
        EXPECT_EQ(Files(Path("real")), std::vector<std::string>{"doc.txt"});
    }
    // A link to a name that does not exist yet makes that file.
    fs::create_symlink("real/nuevo.txt", Path("nuevo.txt"));
    // The second argument of Run is fed as standard input, which "-" names as INPUT.
    ASSERT_EQ(Run({"encrypt", "-", Path("nuevo.txt")}, plain).status, 0);
    EXPECT_EQ(ReadFile(Path("real/nuevo.txt")), Enciphered(plain));
    EXPECT_TRUE(fs::is_symlink(Path("nuevo.txt")));
}

TEST_F(ReplacedFile, NamesUpToTheLongestAFolderTakes)
{
    // The lengths run up to 255 bytes, the longest single name most Linux filesystems take; each
    // output is removed before the next one.
    for (const std::size_t length : {240u, 241u, 250u, 255u}) {
        const std::string name(length, 'n');
        const auto r = Run({"encrypt", "-", Path(name)}, "texto");
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(ReadFile(Path(name)), Enciphered("texto"));
        fs::remove(Path(name));
    }
    // Each name was removed in the loop, so any file a run left behind would show up here.
    EXPECT_TRUE(Files().empty());
}

// An ordinary user and the groups the tests give it.
constexpr uid_t kUser = 2001;
// The primary group has the same number as the user, as a fresh account usually gets.
constexpr gid_t kUserGroup = 2001;
constexpr gid_t kMemberGroup = 2002;  // one the user belongs to
constexpr gid_t kForeignGroup = 2003; // one it does not
// The group of the set-group-ID folder in TheGroupIsKeptOrLosesItsAccess, which new files made in
// that folder take.
constexpr gid_t kFolderGroup = 2004;

// The tests in a mount namespace of their own, on a small tmpfs (which keeps
// ACLs and user.*, security.* and trusted.* attributes) at Fs(); sigilo-cli
// run in process, or as the ordinary user through setpriv.
class ReplacedAccess : public CliTest {
protected:
    // The base SetUp runs first so the test folder exists; the skip comes before anything is
    // mounted, and mounted_ is set only once the mount has succeeded, so TearDown never unmounts
    // what this SetUp did not mount.
    void SetUp() override
    {
        CliTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, for a private mount namespace and setpriv";
        fs::create_directory(Fs());
        ASSERT_TRUE(PrivateMounts());
        // mode=0777 lets kUser make and replace files at the root of the mount; size=1m keeps the
        // filesystem small.
        ASSERT_EQ(::mount("none", Fs().c_str(), "tmpfs", 0, "size=1m,mode=0777"), 0);
        mounted_ = true;
    }
    // MNT_DETACH takes the mount away even while something still uses it, so a failed test cannot
    // leave it busy.
    void TearDown() override
    {
        if (mounted_)
            ::umount2(Fs().c_str(), MNT_DETACH);
        CliTest::TearDown();
    }

    // With no name it gives the mount point itself, which Files(Fs()) lists.
    fs::path Fs(const std::string& name = {}) const { return name.empty() ? Path("fs") : Path("fs") / name; }

    // sigilo-cli run as kUser (primary group kUserGroup, also in groups).
    Outcome RunAsUser(const std::vector<std::string>& args, const std::string& groups = "")
    {
        // The child's output and errors go to these files in the test folder and are read back
        // once it has ended.
        const std::string err = Path(".stderr").string();
        const std::string out = Path(".stdout").string();
        std::vector<std::string> words = {"setpriv", "--reuid=" + std::to_string(kUser),
                                          "--regid=" + std::to_string(kUserGroup)};
        // Without groups, --clear-groups drops the supplementary groups the root test process has;
        // with them, those become the user's only supplementary groups.
        words.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
        words.emplace_back(SIGILO_CLI);
        words.insert(words.end(), args.begin(), args.end());
        const int status = InChild([&] {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // Standard input is /dev/null, so a run that reads it meets end of file at once
            // instead of waiting.
            const int n = ::open("/dev/null", O_RDONLY);
            ::dup2(n, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            // execv needs a null-terminated array of writable char pointers; they point into
            // words, which lives until RunAsUser returns.
            std::vector<char*> argv;
            argv.reserve(words.size() + 1);
            for (auto& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execv("/usr/bin/setpriv", argv.data());
            // execv returns only when it fails, and the child then ends with 126.
            return 126;
        });
        return {status, ReadFile(out), ReadFile(err)};
    }

    // Returns the access ACL in its text form, one entry per line, or "(none)" when it cannot be
    // read or written out; both the text and the ACL are freed with acl_free.
    static std::string AclOf(const fs::path& p)
    {
        const acl_t acl = acl_get_file(p.c_str(), ACL_TYPE_ACCESS);
        if (!acl)
            return "(none)";
        char* text = acl_to_text(acl, nullptr);
        std::string shown = text ? text : "(none)";
        acl_free(text);
        acl_free(acl);
        return shown;
    }
    // An ASSERT here returns only from SetAcl, so a text that does not parse marks the test failed
    // but lets it go on.
    static void SetAcl(const fs::path& p, const char* text)
    {
        const acl_t acl = acl_from_text(text);
        ASSERT_NE(acl, nullptr) << text;
        EXPECT_EQ(acl_set_file(p.c_str(), ACL_TYPE_ACCESS, acl), 0) << text;
        acl_free(acl);
    }
    // Any getxattr failure, a missing attribute or a value longer than 256 bytes among them, reads
    // as "(none)".
    static std::string AttributeOf(const fs::path& p, const char* name)
    {
        char value[256];
        const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
        return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
    }
    // A stat failure is recorded as a test failure and a zeroed stat is returned, so the checks
    // that follow fail too instead of reading garbage.
    static struct stat StatOf(const fs::path& p)
    {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st;
    }

    bool mounted_ = false;
};

TEST_F(ReplacedAccess, TheAclAndTheAttributesAreCopied)
{
    WriteFile(Path("in"), "secreto\r\n");
    WriteFile(Path("frase"), "frase\n");
    // The group bits say r, the ACL gives the owning group nothing.
    const std::string acl =
        "user::rw-\nuser:1234:rw-\ngroup::---\ngroup:" + std::to_string(kMemberGroup) + ":r--\nmask::r--\nother::---\n";
    // All three run in process as root; each replaces doc with a new file, which must carry the
    // old one's ACL, mode and attributes.
    const std::vector<std::vector<std::string>> runs = {
        {"encrypt", Path("in"), Fs("doc")},
        {"protect", "--password-file", Path("frase"), "--work-factor", "10", Path("in"), Fs("doc")},
        {"decrypt", Path("in"), Fs("doc")},
    };
    for (const auto& args : runs) {
        WriteFile(Fs("doc"), "antes\r\n");
        ASSERT_EQ(::chmod(Fs("doc").c_str(), 0640), 0);
        SetAcl(Fs("doc"), acl.c_str());
        ASSERT_EQ(::setxattr(Fs("doc").c_str(), "user.origen", "carta", 5, 0), 0);
        ASSERT_EQ(::setxattr(Fs("doc").c_str(), "security.sigilo", "etiqueta", 8, 0), 0);
        ASSERT_EQ(::setxattr(Fs("doc").c_str(), "trusted.sigilo", "root", 4, 0), 0);
        // The ACL is read back after it is set, so the comparison uses the text the filesystem
        // reports rather than the text given.
        const std::string before = AclOf(Fs("doc"));
        const auto r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(ReadFile(Fs("doc")), "antes\r\n");
        EXPECT_EQ(AclOf(Fs("doc")), before) << args[0];
        // With an ACL the group bits of the mode show the mask, r--, so 0640 here also checks that
        // the mask came through unchanged.
        EXPECT_EQ(StatOf(Fs("doc")).st_mode & 07777, 0640u);
        EXPECT_EQ(AttributeOf(Fs("doc"), "user.origen"), "carta");
        EXPECT_EQ(AttributeOf(Fs("doc"), "security.sigilo"), "etiqueta");
        EXPECT_EQ(AttributeOf(Fs("doc"), "trusted.sigilo"), "(none)"); // not an ordinary user's to copy
        EXPECT_EQ(Files(Fs()), std::vector<std::string>{"doc"});
    }
    // As the owner, an ordinary user copies them too.
    fs::remove(Fs("doc"));
    WriteFile(Fs("doc"), "antes\r\n");
    // Owned by kUser, the file can be given the ACL and user.* attribute again by that user,
    // without privilege.
    ASSERT_EQ(::chown(Fs("doc").c_str(), kUser, kUserGroup), 0);
    SetAcl(Fs("doc"), acl.c_str());
    ASSERT_EQ(::setxattr(Fs("doc").c_str(), "user.origen", "carta", 5, 0), 0);
    const std::string before = AclOf(Fs("doc"));
    const auto r = RunAsUser({"encrypt", Path("in"), Fs("doc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AclOf(Fs("doc")), before);
    EXPECT_EQ(AttributeOf(Fs("doc"), "user.origen"), "carta");
    EXPECT_EQ(StatOf(Fs("doc")).st_uid, kUser);
}

TEST_F(ReplacedAccess, WhatCannotBeCopiedStopsTheRunBeforeReplacing)
{
    // Only a privileged process sets security.* attributes.
    WriteFile(Path("in"), "secreto\r\n");
    WriteFile(Fs("doc"), "antes\r\n");
    ASSERT_EQ(::chown(Fs("doc").c_str(), kUser, kUserGroup), 0);
    // The attribute is set as root on a file the ordinary user owns; the user can read it but not
    // set it on a new file, so the run fails with EPERM and the old content stays.
    ASSERT_EQ(::setxattr(Fs("doc").c_str(), "security.sigilo", "etiqueta", 8, 0), 0);
    const auto r = RunAsUser({"encrypt", Path("in"), Fs("doc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sigilo-cli: " + Fs("doc").string() +
                         ": no se puede dar al archivo nuevo el atributo extendido security.sigilo del anterior: "
                         "Operación no permitida\n");
    EXPECT_EQ(ReadFile(Fs("doc")), "antes\r\n");
    EXPECT_EQ(Files(Fs()), std::vector<std::string>{"doc"});
}

TEST_F(ReplacedAccess, TheGroupIsKeptOrLosesItsAccess)
{
    // A set-group-ID folder gives new files its own group.
    fs::create_directory(Fs("d"));
    ASSERT_EQ(::chown(Fs("d").c_str(), kUser, kFolderGroup), 0);
    // 02775 sets the set-group-ID bit, so a file made in d starts in kFolderGroup whatever the
    // user's groups.
    ASSERT_EQ(::chmod(Fs("d").c_str(), 02775), 0);
    WriteFile(Path("in"), "texto\r\n");
    struct Case {
        gid_t group;
        const char* acl; // nullptr: the mode alone
        gid_t groupAfter;
        mode_t modeAfter;
        std::string aclAfter; // "" when not checked
    };
    const std::string named = "user::rw-\nuser:1234:r--\ngroup::r--\nmask::r--\nother::---\n";
    // In the kForeignGroup cases the user cannot give the new file that group, so it keeps
    // kFolderGroup, and the access the old group had is taken away: 0640 becomes 0600, or with an
    // ACL the group:: entry becomes --- while the named user and the mask stay.
    const Case cases[] = {
        {kMemberGroup, nullptr, kMemberGroup, 0640, ""},
        {kForeignGroup, nullptr, kFolderGroup, 0600, ""},
        {kMemberGroup, named.c_str(), kMemberGroup, 0640, named},
        {kForeignGroup, named.c_str(), kFolderGroup, 0640,
         "user::rw-\nuser:1234:r--\ngroup::---\nmask::r--\nother::---\n"},
    };
    for (const auto& c : cases) {
        WriteFile(Fs("d/doc"), "antes\r\n");
        ASSERT_EQ(::chown(Fs("d/doc").c_str(), kUser, c.group), 0);
        ASSERT_EQ(::chmod(Fs("d/doc").c_str(), 0640), 0);
        if (c.acl)
            SetAcl(Fs("d/doc"), c.acl);
        // The user runs with kMemberGroup as its one supplementary group, so only that group may
        // be given to the new file.
        const auto r = RunAsUser({"encrypt", Path("in"), Fs("d/doc")}, std::to_string(kMemberGroup));
        ASSERT_EQ(r.status, 0) << r.err;
        const struct stat st = StatOf(Fs("d/doc"));
        EXPECT_EQ(st.st_gid, c.groupAfter) << c.group;
        EXPECT_EQ(st.st_mode & 07777, c.modeAfter) << c.group;
        if (!c.aclAfter.empty()) {
            EXPECT_EQ(AclOf(Fs("d/doc")), c.aclAfter) << c.group;
        }
        EXPECT_EQ(ReadFile(Fs("d/doc")), Enciphered("texto\r\n"));
    }
}

TEST_F(ReplacedAccess, AWriteProtectedOutputIsRefused)
{
    WriteFile(Path("in"), "texto\r\n");
    struct Case {
        uid_t owner;
        mode_t mode;
        const char* acl;
    };
    // The mount root is 0777 without the sticky bit, so the user could rename or remove doc there;
    // only the check on the file itself refuses the run.
    const Case cases[] = {
        {kUser, 0444, nullptr},
        {0, 0644, nullptr}, // another's, in a folder the user may write
        {kUser, 0644, "user::r--\ngroup::r--\nother::r--\n"},
    };
    for (const auto& c : cases) {
        WriteFile(Fs("doc"), "antes\r\n");
        ASSERT_EQ(::chown(Fs("doc").c_str(), c.owner, kUserGroup), 0);
        ASSERT_EQ(::chmod(Fs("doc").c_str(), c.mode), 0);
        if (c.acl)
            SetAcl(Fs("doc"), c.acl);
        const auto r = RunAsUser({"encrypt", Path("in"), Fs("doc")});
        EXPECT_EQ(r.status, 1) << std::oct << c.mode;
        EXPECT_EQ(r.err, "sigilo-cli: " + Fs("doc").string() +
                             ": Permiso denegado: el archivo está protegido contra escritura\n");
        EXPECT_EQ(ReadFile(Fs("doc")), "antes\r\n");
        EXPECT_EQ(Files(Fs()), std::vector<std::string>{"doc"});
    }
    // Root may write anything, so it replaces it.
    const auto r = Run({"encrypt", Path("in"), Fs("doc")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Fs("doc")), Enciphered("texto\r\n"));
}

TEST_F(ReplacedFile, AHardLinkedOutputIsReplacedAndItsOtherNamesSaid)
{
    WriteFile(Path("in"), "texto\r\n");
    struct Case {
        std::vector<std::string> others;
        std::string said;
    };
    // One other name and several take different wording, singular and plural; with none nothing is
    // written to standard error.
    const Case cases[] = {
        {{}, ""},
        {{"otro"}, ": sustituido; su otro nombre (un enlace duro) sigue con el contenido anterior\n"},
        {{"otro", "tercero"}, ": sustituido; sus otros 2 nombres (enlaces duros) siguen con el contenido anterior\n"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("doc"), "antes\r\n");
        // The hard links are made before the run and removed at the end of each case, so every
        // case starts from a file with a single name.
        for (const auto& other : c.others)
            fs::create_hard_link(Path("doc"), Path(other));
        const auto r = Run({"encrypt", Path("in"), Path("doc")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.said.empty() ? "" : "sigilo-cli: " + Path("doc").string() + c.said);
        EXPECT_EQ(ReadFile(Path("doc")), Enciphered("texto\r\n"));
        for (const auto& other : c.others) {
            // The run put a new file under doc, so the other names still lead to the old one and
            // its content.
            EXPECT_EQ(ReadFile(Path(other)), "antes\r\n");
            fs::remove(Path(other));
        }
    }
}

} // namespace
