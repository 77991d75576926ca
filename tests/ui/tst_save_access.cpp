// Save keeps who may reach the file it replaces: the ACL, the extended
// attributes and the group, or it fails and keeps the old file. Run as an
// ordinary user, on a tmpfs of this process's own.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include <grp.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The ordinary user that SetUpDiskAsUser switches to and that owns every prepared file; init
// checks that the effective uid is this one before any test runs.
constexpr uid_t kUser = 2001;
constexpr gid_t kUserGroup = 2001;
// The only supplementary group passed to setgroups, so the user can give a file this group and the
// save can keep it.
constexpr gid_t kMemberGroup = 2002;  // one the user belongs to
constexpr gid_t kForeignGroup = 2003; // one it does not
// Group of the setgid folder d. A file newly made in d takes this group, which is what the foreign
// row expects the saved file to end with.
constexpr gid_t kFolderGroup = 2004;

// The named user's rw is cut to r by the mask, so the text read back carries an effective
// annotation. The test compares that exact text before and after the save.
const char* const kNarrowAcl = "user::rw-\nuser:1234:rw-\ngroup::---\nmask::r--\nother::---\n";

// Set up before the application exists: the tmpfs with the files below,
// made as root, then the process is the ordinary user. Empty when this
// machine does not allow it (not root).
QString g_disk;

QString On(const char* name) { return g_disk + u'/' + QLatin1String(name); }
QByteArray Native(const char* name) { return QFile::encodeName(On(name)); }

// Writes the old content, gives the file to kUser and group with mode 0640, and, when acl is
// given, replaces its access ACL. Returns false at the first step that fails. It runs while still
// root.
bool MakeFile(const char* name, gid_t group, const char* acl = nullptr)
{
    if (!WriteBytes(On(name), "antes\r\n") || ::chown(Native(name).constData(), kUser, group) != 0 ||
        ::chmod(Native(name).constData(), 0640) != 0)
        return false;
    if (!acl)
        return true;
    const acl_t parsed = acl_from_text(acl);
    const bool set = parsed && acl_set_file(Native(name).constData(), ACL_TYPE_ACCESS, parsed) == 0;
    acl_free(parsed);
    return set;
}

// Stops at the first failed step. d is setgid with mode 02775 and group kFolderGroup. The
// attribute lengths 5 and 8 are the lengths of their values. The security.* label can be set only
// here, as root. /tmp/runtime is given to the user for XDG_RUNTIME_DIR.
bool MakeFiles()
{
    const QByteArray folder = Native("d");
    return MakeFile("acl.txt", kUserGroup, kNarrowAcl) &&
           ::setxattr(Native("acl.txt").constData(), "user.origen", "carta", 5, 0) == 0 &&
           MakeFile("label.txt", kUserGroup) &&
           ::setxattr(Native("label.txt").constData(), "security.sigilo", "etiqueta", 8, 0) == 0 &&
           ::mkdir(folder.constData(), 0775) == 0 && ::chown(folder.constData(), kUser, kFolderGroup) == 0 &&
           ::chmod(folder.constData(), 02775) == 0 && MakeFile("d/member.txt", kMemberGroup) &&
           MakeFile("d/foreign.txt", kForeignGroup) && ::mkdir("/tmp/runtime", 0700) == 0 &&
           ::chown("/tmp/runtime", kUser, kUserGroup) == 0;
}

// Returns with g_disk still empty when not root or when the mount namespace cannot be made, so
// init skips every test. Making / recursively private keeps the tmpfs mount inside this process's
// namespace. Once g_disk is set, any failure is fatal.
void SetUpDiskAsUser()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    // Over /tmp, so that whatever the run leaves goes with the process.
    if (::mount("tmpfs", "/tmp", "tmpfs", 0, "size=4m,mode=1777") != 0 || ::mkdir("/tmp/sigilo", 0755) != 0 ||
        ::chown("/tmp/sigilo", kUser, kUserGroup) != 0)
        return;
    // Set before MakeFiles, because On builds every path from it.
    g_disk = QStringLiteral("/tmp/sigilo");
    // What setpriv --reuid --regid --groups does.
    const gid_t groups[] = {kMemberGroup};
    // Groups and gids are changed before the uid; once the uid is dropped the process may no
    // longer change them.
    if (!MakeFiles() || ::setgroups(1, groups) != 0 || ::setresgid(kUserGroup, kUserGroup, kUserGroup) != 0 ||
        ::setresuid(kUser, kUser, kUser) != 0)
        qFatal("could not set up the files or become the ordinary user");
    qputenv("XDG_RUNTIME_DIR", "/tmp/runtime");
}

// The ACL in acl_to_text form, or "(none)" when it cannot be read.
QString AclOf(const char* name)
{
    const acl_t acl = acl_get_file(Native(name).constData(), ACL_TYPE_ACCESS);
    char* text = acl ? acl_to_text(acl, nullptr) : nullptr;
    QString shown = text ? QString::fromLatin1(text) : QStringLiteral("(none)");
    acl_free(text);
    acl_free(acl);
    return shown;
}

// Up to 256 bytes of the attribute's value; any getxattr error, an absent attribute included,
// gives "(none)".
QByteArray AttributeOf(const char* name, const char* attribute)
{
    char value[256];
    const ssize_t n = ::getxattr(Native(name).constData(), attribute, value, sizeof value);
    return n < 0 ? QByteArray("(none)") : QByteArray(value, n);
}

// Returns a zeroed struct when stat fails.
struct stat StatOf(const char* name)
{
    struct stat st {};
    ::stat(Native(name).constData(), &st);
    return st;
}

} // namespace

class TestSaveAccess : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Drops the harness, so each test saves through a new application.
    void cleanup() { h_.reset(); }
    void saveKeepsTheAclAndTheAttributes();
    void saveKeepsTheGroupOrClosesItsAccess_data();
    void saveKeepsTheGroupOrClosesItsAccess();
    void anAttributeThatCannotBeKeptStopsTheSave();

private:
    // Saves "nuevo" over name; the kinds of dialogs the save showed.
    QStringList Save(const char* name);
    std::unique_ptr<Harness> h_;
};

void TestSaveAccess::init()
{
    if (g_disk.isEmpty())
        QSKIP("needs root, for a private tmpfs and an ordinary user");
    QCOMPARE(::geteuid(), kUser);
}

// Builds a new Harness, types into it, queues the file dialog's answer as the full path, then
// clicks Button1 to save.
QStringList TestSaveAccess::Save(const char* name)
{
    h_ = std::make_unique<Harness>();
    h_->type(QStringLiteral("nuevo"));
    h_->dialogs.files = {On(name)};
    h_->click(Button(*h_->form, "Button1"));
    return h_->dialogs.Kinds();
}

void TestSaveAccess::saveKeepsTheAclAndTheAttributes()
{
    const QString before = AclOf("acl.txt");
    QCOMPARE(before,
             QString::fromLatin1("user::rw-\nuser:1234:rw-\t#effective:r--\ngroup::---\nmask::r--\nother::---\n"));
    // A save dialog and then a message is the sequence a successful save shows.
    QCOMPARE(Save("acl.txt"), (QStringList{"save", "message"}));
    QCOMPARE(ReadBytes(On("acl.txt")), QByteArray("nuevo"));
    QCOMPARE(AclOf("acl.txt"), before);
    QCOMPARE(AttributeOf("acl.txt", "user.origen"), QByteArray("carta"));
    QCOMPARE(StatOf("acl.txt").st_mode & 07777, mode_t{0640});
}

void TestSaveAccess::saveKeepsTheGroupOrClosesItsAccess_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    // The user belongs to this group, so the file keeps it and its 0640 mode.
    QTest::newRow("a group of the user's") << QStringLiteral("d/member.txt") << uint{kMemberGroup} << 0640u;
    // The user is not in group 2003, so the file takes the setgid folder's group, and the group's
    // access is closed: 0640 becomes 0600.
    QTest::newRow("a group it is not in") << QStringLiteral("d/foreign.txt") << uint{kFolderGroup} << 0600u;
}

void TestSaveAccess::saveKeepsTheGroupOrClosesItsAccess()
{
    QFETCH(QString, name);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    const QByteArray n = name.toLatin1();
    QCOMPARE(Save(n.constData()), (QStringList{"save", "message"}));
    QCOMPARE(ReadBytes(On(n.constData())), QByteArray("nuevo"));
    const struct stat st = StatOf(n.constData());
    QCOMPARE(uint{st.st_gid}, group);
    QCOMPARE(uint{st.st_mode & 07777}, mode);
}

void TestSaveAccess::anAttributeThatCannotBeKeptStopsTheSave()
{
    // Only a privileged process sets security.* attributes.
    const QStringList entries = Entries(g_disk);
    // Here the save fails: an error box follows the save dialog.
    QCOMPARE(Save("label.txt"), (QStringList{"save", "box"}));
    const auto& box = h_->dialogs.calls.last();
    QCOMPARE(box.caption, QStringLiteral("Sigilo ERROR al guardar"));
    QVERIFY2(box.text.contains(QLatin1String("el atributo extendido security.sigilo")), qPrintable(box.text));
    QCOMPARE(ReadBytes(On("label.txt")), QByteArray("antes\r\n"));
    QCOMPARE(AttributeOf("label.txt", "security.sigilo"), QByteArray("etiqueta"));
    // The same directory entries as before show that the failed save left no extra file behind.
    QCOMPARE(Entries(g_disk), entries);
}

SIGILO_UI_TEST(TestSaveAccess, "tst_save_access", SetUpDiskAsUser);

#include "tst_save_access.moc"
