// Faults while saving and hostile files while opening: the program reports
// them, loses nothing and leaves nothing behind.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "cipher/LineCipher.h"
#include "document/FileForm.h"
#include "tests/support/DocumentSupport.h"

#include <QDirIterator>

#include <sched.h>
#include <sys/mount.h>

#include <random>

namespace {

// Set up in main, before any thread exists: a tmpfs of 64 KiB seen by this
// process only. Empty when this machine does not allow it.
QString g_smallDisk;

// Builds the array with an explicit length, so zero bytes inside the literal are kept. QByteArray
// built from a bare const char* would stop at the first zero, and rows such as "abc\0" would lose
// their last byte.
QByteArray Bytes(const char* s, qsizetype n) { return QByteArray(s, n); }

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void saveOnAFullDisk();
    void saveAfterTheFolderWasRemoved();
    void openAFileThatCannotBeRead();
    void openHostileFiles_data();
    void openHostileFiles();
    void passwordIsInNoFileWritten();

private:
    // One temporary folder serves every slot of this test object and every data row. Rows that
    // reuse a file name overwrite the file left by the row before.
    QTemporaryDir dir_;
};

void TestFaults::saveOnAFullDisk()
{
    // The whole test depends on the 64 KiB tmpfs, so it is skipped rather than run against an
    // ordinary disk that would not fill.
    if (g_smallDisk.isEmpty())
        QSKIP("no small tmpfs could be mounted here");
    const QString path = g_smallDisk + QStringLiteral("/viejo.txt");
    QVERIFY(WriteBytes(path, "lo que ya estaba guardado"));
    // Lists the folder before the save so that, afterwards, any temporary or partly written file
    // left behind shows up as a difference.
    const QStringList entries = Entries(g_smallDisk);
    Harness h;
    // 200 × 1024 characters of text is more than the 64 KiB tmpfs can hold, so the write must fail
    // part of the way through.
    const QString text = QString(qsizetype{200} * 1024, u'x');
    h.memo()->setPlainText(text);
    h.dialogs.files = {path};
    h.click(Button(*h.form, "Button1"));
    // The sequence must be exactly the save dialog and then one message box. A second box or a
    // retry prompt would make this fail.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    const auto& box = h.dialogs.calls.last();
    QCOMPARE(box.caption, QStringLiteral("Sigilo ERROR al guardar"));
    QVERIFY2(box.text.startsWith(QStringLiteral("Sigilo: Hubo un error... No se ha podido guardar\n")),
             qPrintable(box.text));
    // Qt's default device error text is "Unknown error", so the message must carry an actual
    // reason from the failed write.
    QVERIFY2(!box.text.contains(QLatin1String("Unknown error")), qPrintable(box.text));
    // The file that was already on disk must keep its old bytes. A failed save must not truncate
    // or replace it.
    QCOMPARE(ReadBytes(path), QByteArray("lo que ya estaba guardado"));
    QCOMPARE(Entries(g_smallDisk), entries);
    QCOMPARE(h.text(), text);
}

void TestFaults::saveAfterTheFolderWasRemoved()
{
    const QString folder = dir_.filePath(QStringLiteral("se-va"));
    QVERIFY(QDir().mkpath(folder));
    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {folder + QStringLiteral("/doc.txt")};
    // The folder is removed after the file is chosen but before anything is written, so the write
    // has nowhere to go.
    h.dialogs.afterFileChosen = [&](const QString&) { QDir(folder).removeRecursively(); };
    h.click(Button(*h.form, "Button1"));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    QCOMPARE(h.dialogs.calls.last().caption, QStringLiteral("Sigilo ERROR al guardar"));
    // The failed save must not create the removed folder again.
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(h.text(), QStringLiteral("texto"));
}

void TestFaults::openAFileThatCannotBeRead()
{
    // Reading this fails for root too.
    Harness h;
    h.memo()->setPlainText(QStringLiteral("se queda"));
    // The editor holds text, so a box comes before the open dialog. The queued No answers it, and
    // the text is then expected to stay unchanged.
    h.dialogs.answers = {sigilo::ui::MsgAnswer::No};
    h.dialogs.files = {QStringLiteral("/proc/self/mem")};
    h.click(Button(*h.form, "Button2"));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "box"}));
    QCOMPARE(h.dialogs.calls.last().caption, QStringLiteral("Sigilo ERROR al abrir"));
    QVERIFY(
        h.dialogs.calls.last().text.startsWith(QStringLiteral("Sigilo: Hubo un error... No se ha podido cargar\n")));
    QCOMPARE(h.text(), QStringLiteral("se queda"));
}

void TestFaults::openHostileFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    // Only rows marked true are compared byte for byte after saving. The others only have to parse
    // back to the same lines.
    QTest::addColumn<bool>("savesBackTheSame"); // CR LF lines, escapes as written
    QByteArray every;
    // A fixed seed of 11 gives the same random bytes on every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    for (int i = 0; i < 65536; ++i)
        every.append(static_cast<char>(i < 256 ? i : static_cast<int>(rng() & 0xFF)));
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("only breaks") << QByteArray("\r\n\n\r\r\n\n") << false;
    QTest::newRow("every byte value, at random") << every << false;
    QTest::newRow("0 at the end") << Bytes("abc\0", 4) << false;
    QTest::newRow("0 before other bytes") << Bytes("a\0b\0\0\0Zc\r\n", 10) << false;
    QTest::newRow("escapes") << Bytes("a\0@b\0Jc\0M\r\nd", 12) << true;
}

void TestFaults::openHostileFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, savesBackTheSame);
    const QString path = dir_.filePath(QStringLiteral("hostil.bin"));
    const QString again = dir_.filePath(QStringLiteral("otra-vez.bin"));
    QVERIFY(WriteBytes(path, file));
    Harness h;
    // The three names are consumed in order: by the first open, by the save and by the second
    // open, which reads back the saved file.
    h.dialogs.files = {path, again, again};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "message"}));
    const std::string bytes(file.constData(), static_cast<std::size_t>(file.size()));
    // The expected editor text comes from the same TextFromFile conversion the program uses,
    // applied to the raw bytes.
    QCOMPARE(h.text(), sigilo::ui::TextFromFile(bytes));
    const auto lines = sigilo::support::ParseDocument(bytes);
    // The line count panel is checked only when the file is not empty.
    if (!file.isEmpty())
        QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: %1").arg(sigilo::support::LineCount(lines)));

    // Saved and opened again, every line comes back.
    h.ctrl(Qt::Key_G);
    const QByteArray saved = ReadBytes(again);
    if (savesBackTheSame)
        QCOMPARE(saved, file);
    const std::string savedBytes(saved.constData(), static_cast<std::size_t>(saved.size()));
    // Whatever bytes the save chose for line breaks and escapes, parsing them must give back the
    // same lines as the original file.
    QVERIFY(sigilo::support::ParseDocument(savedBytes) == lines);
    h.dialogs.answers = {sigilo::ui::MsgAnswer::No};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.text(), sigilo::ui::TextFromFile(bytes));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestFaults::passwordIsInNoFileWritten()
{
    const QString password = QStringLiteral("ClaveMuySecreta");
    QTemporaryDir out;
    Harness h;
    h.typeLines({QStringLiteral("un mensaje"), QStringLiteral("de dos lineas")});
    h.dialogs.passwords = {password};
    h.ctrl(Qt::Key_K);
    h.ctrl(Qt::Key_E);
    h.dialogs.files = {out.filePath(QStringLiteral("cifrado.txt"))};
    h.ctrl(Qt::Key_G);
    h.ctrl(Qt::Key_K); // removed
    h.form.reset();    // and the window gone
    int files = 0;
    // Walks hidden files and subfolders too, so a temporary or backup copy anywhere under the
    // folder would also be checked.
    for (QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QByteArray data = ReadBytes(it.next());
        ++files;
        // The password is searched for as Latin-1 bytes in each file's contents.
        QVERIFY2(!data.contains(password.toLatin1()), qPrintable(it.filePath()));
    }
    // Exactly one file, the saved document, may exist. Any second file written along the way fails
    // the test.
    QCOMPARE(files, 1);
}

// A private mount namespace must be made while this process has one thread.
static void MountSmallDisk()
{
    // Unsharing gives this process its own mount table. Marking / recursively private then keeps
    // the tmpfs mount from spreading to the rest of the system. If either call fails, g_smallDisk
    // stays empty.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        // Static, so the mount point outlives this function and stays in place until the process
        // ends.
        static QTemporaryDir disk;
        const QByteArray where = disk.path().toLocal8Bit();
        // The tmpfs is limited to 64 KiB. g_smallDisk is set only when the mount succeeds, which
        // is what saveOnAFullDisk checks.
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") == 0)
            g_smallDisk = disk.path();
    }
}

static void UnmountSmallDisk()
{
    // MNT_DETACH unmounts lazily, so the call succeeds even if something still holds the mount
    // open.
    if (!g_smallDisk.isEmpty())
        ::umount2(g_smallDisk.toLocal8Bit().constData(), MNT_DETACH);
}

SIGILO_UI_TEST(TestFaults, "tst_faults", MountSmallDisk, UnmountSmallDisk);

#include "tst_faults.moc"
