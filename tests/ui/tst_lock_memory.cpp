// What a locked document leaves in the process's memory: neither its
// passphrase nor a line of its text, in UTF-8, UTF-16 or its 8-bit form,
// freed memory included; and nothing of the text in the window's
// accessible objects.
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

// Texts held masked, so that the test holds no copy of them besides the
// needles it looks for. Every character is below U+0100: its 8-bit form is
// its Windows-1252 byte.
constexpr char16_t kMask = 0x5A;
struct Masked {
    std::u16string units;

    static Masked Of(std::u16string_view plain)
    {
        Masked m;
        for (const char16_t c : plain)
            m.units.push_back(static_cast<char16_t>(c ^ kMask));
        return m;
    }
    [[nodiscard]] std::string Utf8() const
    {
        std::string s;
        for (const char16_t m : units) {
            const auto u = static_cast<char16_t>(m ^ kMask);
            if (u < 0x80) {
                s.push_back(static_cast<char>(u));
            } else {
                s.push_back(static_cast<char>(0xC0 | (u >> 6)));
                s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            }
        }
        return s;
    }
    [[nodiscard]] std::string Utf16() const
    {
        std::string s;
        for (const char16_t m : units) {
            const auto u = static_cast<char16_t>(m ^ kMask);
            s.push_back(static_cast<char>(u & 0xFF));
            s.push_back(static_cast<char>(u >> 8));
        }
        return s;
    }
    [[nodiscard]] std::string Bytes() const
    {
        std::string s;
        for (const char16_t m : units)
            s.push_back(static_cast<char>(static_cast<char16_t>(m ^ kMask) & 0xFF));
        return s;
    }
    // Key by key into widget.
    void TypeInto(QWidget* widget) const
    {
        for (const char16_t m : units) {
            const QChar c(static_cast<char16_t>(m ^ kMask));
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, static_cast<char>(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
};

// Masked at compile time would need a constexpr loop; the plain forms are
// given here once, masked at start and wiped.
Masked Passphrase() { return Masked::Of(u"Frase de paso: \u00F1and\u00FA 6012 cig\u00FCe\u00F1a"); }
Masked Marker() { return Masked::Of(u"L\u00EDnea marcada 4491 \u00BFpar\u00E1metro? \u00E9xito"); }

std::vector<memscan::Found> Copies(const std::string& needle)
{
    Harness::idle();
    return memscan::Find(needle);
}

} // namespace

class TestLockMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aLockedDocumentLeavesNothingToRead();

private:
    QTemporaryDir dir_;
};

void TestLockMemory::initTestCase()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("not under AddressSanitizer"); // its heap is not glibc's
#endif
    QVERIFY(sigilo::ui::FreedMemoryIsOverwritten());
}

void TestLockMemory::aLockedDocumentLeavesNothingToRead()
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

SIGILO_UI_TEST(TestLockMemory, "tst_lock_memory", sigilo::ui::OverwriteFreedMemory);
#include "tst_lock_memory.moc"
