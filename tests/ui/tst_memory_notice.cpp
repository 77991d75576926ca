// A window whose secrets cannot be locked in memory says so once, in its
// status bar, and saves all the same. CTest runs this class without the
// right to lock memory (prlimit --memlock=0, CAP_IPC_LOCK dropped).
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "protect/LockedMemory.h"
#include "ui/document/MemoryNotice.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>

class TestMemoryNotice : public QObject {
    Q_OBJECT
private slots:
    void saidOnceInTheStatusBar();
};

void TestMemoryNotice::saidOnceInTheStatusBar()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's mlock locks nothing and always succeeds");
#endif
    QTemporaryDir dir;
    const QString passphrase = QStringLiteral("una frase de paso");
    Harness h;
    QSignalSpy said(h.form->findChild<sigilo::ui::MemoryNotice*>(), &sigilo::ui::MemoryNotice::Said);
    QVERIFY(said.isValid());
    QVERIFY(!sigilo::protect::SecretsUnlocked());
    h.typeLines({QStringLiteral("Texto")});
    h.saveWithPassphrase(dir.filePath(QStringLiteral("a.age")), passphrase);
    QVERIFY2(sigilo::protect::SecretsUnlocked(), "run without the right to lock memory");
    QVERIFY(h.form->Protected());
    QTRY_VERIFY(h.form->statusBar()->currentMessage().contains(QStringLiteral("no se ha podido bloquear la memoria")));
    QCOMPARE(said.count(), 1);

    // Once: a second protected save says nothing of it.
    h.form->statusBar()->clearMessage();
    h.dialogs.files = {dir.filePath(QStringLiteral("b.age"))};
    h.ctrl(Qt::Key_G);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("b.age"))));
    QCoreApplication::sendPostedEvents(); // a notice on its way, delivered
    QCOMPARE(said.count(), 1);
    QVERIFY(!h.form->statusBar()->currentMessage().contains(QStringLiteral("bloquear")));
}

SIGILO_UI_TEST(TestMemoryNotice, "tst_memory_notice");
#include "tst_memory_notice.moc"
