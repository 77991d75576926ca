// What a locked document leaves in the process's memory: neither its
// passphrase nor a line of its text, in UTF-8, UTF-16 or its 8-bit form,
// freed memory included; and nothing of the text in the window's
// accessible objects.
#include "tests/support/MemoryNeedles.h"
#include "tests/support/MemoryScan.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "ui/FreedMemory.h"
#include "ui/dialogs/PasswordPrompt.h"
#include "ui/dialogs/QtDialogs.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTimer>

#include <string>

namespace {

// Masked at compile time would need a constexpr loop; the plain forms are
// given here once, masked at start and wiped.
Masked Passphrase() { return Masked::Of(u"Frase de paso: \u00F1and\u00FA 6012 cig\u00FCe\u00F1a"); }
Masked Marker() { return Masked::Of(u"L\u00EDnea marcada 4491 \u00BFpar\u00E1metro? \u00E9xito"); }

} // namespace

class TestLockedDocumentMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aLockedDocumentLeavesNothingToRead();

private:
    QTemporaryDir dir_;
};

void TestLockedDocumentMemory::initTestCase()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("not under AddressSanitizer"); // its heap is not glibc's
#endif
    QVERIFY(sigilo::ui::FreedMemoryIsOverwritten());
}

void TestLockedDocumentMemory::aLockedDocumentLeavesNothingToRead()
{
    const Masked passphrase = Passphrase();
    const Masked marker = Marker();
    Harness h;
    sigilo::ui::QtDialogs real;
    h.dialogs.passphraseFrom = [&](const QString& caption, const QString& prompt) {
        QTimer::singleShot(0, [&] {
            if (auto* p = qobject_cast<sigilo::ui::PasswordPrompt*>(QApplication::activeModalWidget())) {
                passphrase.TypeInto(p->Field());
                QTest::keyClick(p->Field(), Qt::Key_Return);
            }
        });
        return real.InputPassphrase(h.form.get(), caption, prompt);
    };
    h.typeLines({QStringLiteral("Primera línea guardada"), QStringLiteral("segunda")});
    h.dialogs.files = {dir_.filePath(QStringLiteral("memoria.age"))};
    h.dialogs.choices = {0}; // with a passphrase
    h.ctrl(Qt::Key_G);
    QVERIFY(h.form->Protected());
    h.form->activateWindow(); // the prompt took the focus with it
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.memo()->setFocus();
    // The marker is a change not saved, typed with others around it.
    QTest::keyClick(h.memo(), Qt::Key_End, Qt::ControlModifier);
    h.enter();
    marker.TypeInto(h.memo());
    h.enter();
    h.type(QStringLiteral("y una línea más"));
    // The needles are right: unlocked, the editor holds the marker and the
    // document its passphrase.
    QVERIFY(!Copies(marker.Utf16()).empty());
    QCOMPARE(Copies(passphrase.Utf8()).size(), std::size_t{1});

    h.ctrl(Qt::Key_L);
    QVERIFY(h.form->Locked());
    for (const std::string& needle :
         {passphrase.Utf8(), passphrase.Utf16(), marker.Utf8(), marker.Utf16(), marker.Bytes()}) {
        const auto found = Copies(needle);
        QVERIFY2(found.empty(), memscan::Describe(found).c_str());
    }

    // Nothing of the text in what the window shows assistive technology.
    for (QWidget* w : h.form->findChildren<QWidget*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a)
            continue;
        QString all;
        for (const auto role : {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
            all += a->text(role);
        if (QAccessibleTextInterface* text = a->textInterface())
            all += text->text(0, text->characterCount());
        QVERIFY2(!all.contains(QStringLiteral("línea")) && !all.contains(QStringLiteral("marcada")),
                 qPrintable(w->objectName()));
    }

    // And back, by keys.
    auto* field = Part<QLineEdit>(*h.form, "LockPassphrase");
    passphrase.TypeInto(field);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!h.form->Locked());
    QVERIFY(sigilo::ui::FileBytes(*h.memo()).find(marker.Bytes()) != std::string::npos);
    QCOMPARE(h.dialogs.unexpected, 0);
}

SIGILO_UI_TEST(TestLockedDocumentMemory, "tst_locked_document_memory", sigilo::ui::OverwriteFreedMemory);
#include "tst_locked_document_memory.moc"
