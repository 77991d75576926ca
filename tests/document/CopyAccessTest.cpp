// What a replacing file takes from the one it replaces, on file systems with
// and without ACLs and extended attributes (a tmpfs and a ramfs of this
// process's own mount namespace).
#include "document/CopyAccess.h"
#include "document/Failure.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class CopyAccess : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, for a private mount namespace";
        dir_ = fs::temp_directory_path() / ("sigilo-copy-access-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "tmpfs");
        fs::create_directories(dir_ / "ramfs");
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(::mount("none", (dir_ / "tmpfs").c_str(), "tmpfs", 0, "size=256k"), 0);
        ASSERT_EQ(::mount("none", (dir_ / "ramfs").c_str(), "ramfs", 0, nullptr), 0);
    }
    void TearDown() override
    {
        if (dir_.empty())
            return;
        ::umount2((dir_ / "tmpfs").c_str(), MNT_DETACH);
        ::umount2((dir_ / "ramfs").c_str(), MNT_DETACH);
        fs::remove_all(dir_);
    }

    // An old file of mode 0640 and a new one beside it, as a replace makes it.
    void MakeOld(const fs::path& old) const
    {
        std::ofstream(old) << "antes";
        ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    }
    static int MakeNew(const fs::path& folder) { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }
    static void Copy(const fs::path& old, int to)
    {
        struct stat st {};
        ASSERT_EQ(::stat(old.c_str(), &st), 0);
        sigilo::CopyAccess(old, st, to, old);
    }
    static std::string AclOf(int fd)
    {
        const acl_t acl = acl_get_fd(fd);
        char* text = acl ? acl_to_text(acl, nullptr) : nullptr;
        std::string shown = text ? text : "(none)";
        acl_free(text);
        acl_free(acl);
        return shown;
    }
    static mode_t ModeOf(int fd)
    {
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        return st.st_mode & 07777;
    }

    fs::path dir_;
};

TEST_F(CopyAccess, WithoutAclsOrAttributesTheModeIsAll)
{
    // A ramfs has neither: nothing beyond the mode is lost, so nothing fails.
    const fs::path old = dir_ / "ramfs/doc";
    MakeOld(old);
    const int to = MakeNew(dir_ / "ramfs");
    ASSERT_GE(to, 0);
    Copy(old, to);
    EXPECT_EQ(ModeOf(to), 0640u);
    ::close(to);
}

TEST_F(CopyAccess, WhatTheFolderWouldGiveANewFileIsReplacedByTheOldAcl)
{
    // A default ACL gives new files in the folder an entry the old file
    // never had; the old file's own ACL, with no such entry, is what counts.
    const fs::path folder = dir_ / "tmpfs";
    const fs::path old = folder / "doc";
    MakeOld(old);
    const acl_t inherited = acl_from_text("user::rwx\nuser:1234:rw-\ngroup::r--\nmask::rw-\nother::---\n");
    ASSERT_NE(inherited, nullptr);
    ASSERT_EQ(acl_set_file(folder.c_str(), ACL_TYPE_DEFAULT, inherited), 0);
    acl_free(inherited);
    const int to = MakeNew(folder);
    ASSERT_GE(to, 0);
    ASSERT_NE(AclOf(to).find("user:1234:"), std::string::npos) << AclOf(to); // what the folder gave it
    Copy(old, to);
    EXPECT_EQ(AclOf(to), "user::rw-\ngroup::r--\nother::---\n");
    EXPECT_EQ(ModeOf(to), 0640u);
    ::close(to);
}

} // namespace
