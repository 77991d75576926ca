// What a protected document leaves in the process's memory: a passphrase
// typed into the real prompt is held once, in guarded memory, and nowhere
// else (in UTF-8 or UTF-16), freed memory included; once the document is
// gone, nowhere at all.
#include "tests/support/MemoryNeedles.h"
#include "tests/support/MemoryScan.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "ui/FreedMemory.h"
#include "ui/dialogs/PasswordPrompt.h"
#include "ui/dialogs/QtDialogs.h"

#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using sigilo::ui::MsgAnswer;

namespace {

// The passphrase, masked, so that the test holds no copy of it besides the
// needles it looks for: "Ñandú cigüeña 47 secreto".
constexpr char16_t kMask = 0x2A;
constexpr char16_t kMasked[] = {0x00FB, 0x004B, 0x0044, 0x004E, 0x00D0, 0x000A, 0x0049, 0x0043,
                                0x004D, 0x00D6, 0x004F, 0x00DB, 0x004B, 0x000A, 0x001E, 0x001D,
                                0x000A, 0x0059, 0x004F, 0x0049, 0x0058, 0x004F, 0x005E, 0x0045};

// The passphrase as the test holds it.
Masked Passphrase() { return {kMask, std::u16string(std::begin(kMasked), std::end(kMasked))}; }

// Types the passphrase key by key into the prompt that is open, then Return.
void TypeIntoThePrompt()
{
    auto* prompt = qobject_cast<sigilo::ui::PasswordPrompt*>(QApplication::activeModalWidget());
    if (!prompt)
        return;
    QLineEdit* field = prompt->Field();
    Passphrase().TypeInto(field);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class TestProtectedMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void freedMemoryIsOverwritten();
    void aTypedPassphraseIsHeldOnceAndThenWiped();

private:
    QTemporaryDir dir_;
};

void TestProtectedMemory::initTestCase()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's heap is not glibc's, and its shadow maps are terabytes
    // to read: the scan runs in the ordinary build.
    QSKIP("not under AddressSanitizer");
#endif
}

void TestProtectedMemory::freedMemoryIsOverwritten()
{
    // Started as the program starts itself: glibc overwrites what is freed,
    // small blocks too.
    QVERIFY(sigilo::ui::FreedMemoryIsOverwritten());
    QCOMPARE(std::getenv("SIGILO_FREED_MEMORY"), nullptr);
    // Started again by its own file name, so that the process keeps its name
    // for ps and pkill (an exec of /proc/self/exe would name it "exe").
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    QCOMPARE(name, std::string("sigilo_ui_tests"));
    const std::string needle = Passphrase().Utf8();
    // The needle past the first bytes, which the allocator's own lists take.
    constexpr std::size_t kAt = 32;
    for (const std::size_t size : {kAt + needle.size(), std::size_t{200}, std::size_t{5000}}) {
        auto* block = static_cast<char*>(std::malloc(size));
        QVERIFY(block);
        std::copy(needle.begin(), needle.end(), block + kAt);
        QCOMPARE(memscan::Find(needle).size(), std::size_t{1});
        std::free(block);
        const auto left = memscan::Find(needle);
        QVERIFY2(left.empty(), memscan::Describe(left).c_str());
    }
}

void TestProtectedMemory::aTypedPassphraseIsHeldOnceAndThenWiped()
{
    const QString path = dir_.filePath(QStringLiteral("memoria.age"));
    const Masked passphrase = Passphrase();
    const std::string utf8 = passphrase.Utf8();
    const std::string utf16 = passphrase.Utf16();
    QVERIFY(memscan::Find(utf8).empty());
    QVERIFY(memscan::Find(utf16).empty());

    Harness h;
    // The real prompt, typed into as a user would.
    sigilo::ui::QtDialogs real;
    h.dialogs.passphraseFrom = [&](const QString& caption, const QString& prompt) {
        QTimer::singleShot(0, &TypeIntoThePrompt);
        return real.InputPassphrase(h.form.get(), caption, prompt);
    };
    h.typeLines({QStringLiteral("Texto que se guarda"), QStringLiteral("protegido")});
    h.dialogs.files = {path};
    h.dialogs.choices = {0}; // with a passphrase
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "choice", "passphrase", "passphrase", "message"}));
    QVERIFY(h.form->Protected());

    // Saved, the prompts closed: one copy, the one held for the next saves.
    auto held = Copies(utf8);
    QVERIFY2(held.size() == 1, memscan::Describe(held).c_str());
    auto wide = Copies(utf16);
    QVERIFY2(wide.empty(), memscan::Describe(wide).c_str());

    // Opened again with the prompt: still only the held copy.
    h.form->activateWindow(); // the prompt took the focus with it
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.memo()->setFocus();
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "passphrase", "message"}));
    held = Copies(utf8);
    QVERIFY2(held.size() == 1, memscan::Describe(held).c_str());
    wide = Copies(utf16);
    QVERIFY2(wide.empty(), memscan::Describe(wide).c_str());

    // New: the document is gone, and its passphrase with it.
    h.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.memo()->setFocus();
    h.dialogs.answers = {MsgAnswer::No};
    h.ctrl(Qt::Key_N);
    QVERIFY(!h.form->Protected());
    held = Copies(utf8);
    QVERIFY2(held.empty(), memscan::Describe(held).c_str());
    wide = Copies(utf16);
    QVERIFY2(wide.empty(), memscan::Describe(wide).c_str());
    QCOMPARE(h.dialogs.unexpected, 0);
}

SIGILO_UI_TEST(TestProtectedMemory, "tst_protected_memory", sigilo::ui::OverwriteFreedMemory);
#include "tst_protected_memory.moc"
