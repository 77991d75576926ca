// Locking a document opened with a key: sealed for its recipients, every
// identity wiped, and unlocked by reading the key file again (with its
// passphrase, or without a question for a key file that has none).
#include "tests/support/KeyTestUtil.h"
#include "tests/support/LockTestUtil.h"
#include "tests/support/MemoryScan.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "protect/Age.h"
#include "protect/AgeKeys.h"
#include "protect/Bech32.h"
#include "ui/FreedMemory.h"
#include "ui/document/Background.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <semaphore>

using sigilo::ui::MsgAnswer;
using sigilo::ui::RecipientsAction;
namespace protect = sigilo::protect;

namespace {

// A non-ASCII passphrase for the key file. Some tests write the key file with it and others with
// none.
const QString kKeyPassphrase = QStringLiteral("llave del 2.º derecha ñ");
// Typed as the unsaved change. It must be missing from the locked save and present in what age
// decrypts.
constexpr char kMarker[] = "marcador 4491 sin guardar";

QString Text(const protect::X25519Recipient& r)
{
    // The recipient text is built from its bytes with an explicit size, as UTF-8.
    const std::string s = r.Text();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A long document for the user's key and someone else's, as age -r writes it.
std::string DocumentFor(const std::vector<protect::X25519Recipient>& recipients)
{
    // 120 lines with \r\n ends, long enough to scroll, sealed for the given recipients only.
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "l\xEDnea " + std::to_string(i) + " de la carta: \xF1 \x80 \xBF?\r\n";
    return protect::ProtectBytesFor(text, recipients);
}

// Opened with the key file, then changed and not saved: a selection,
// scrolled down.
void OpenAndChange(Harness& h, const QString& doc, const QString& key, bool withPassphrase,
                   const char* marker = kMarker)
{
    // Open takes the document first and the key file second, and asks for a passphrase only when
    // the key file has one.
    h.dialogs.files = {doc, key};
    if (withPassphrase)
        h.dialogs.passphrases = {kKeyPassphrase};
    h.ctrl(Qt::Key_A);
    QVERIFY(h.form->Protected());
    QVERIFY(Action(*h.form, "Bloquear1")->isEnabled());
    h.memo()->setFocus();
    // Ctrl+End puts the marker after the existing text at the end of the document.
    QTest::keyClick(h.memo(), Qt::Key_End, Qt::ControlModifier);
    h.enter();
    h.type(QLatin1String(marker));
    SelectAndScroll(h);
    QVERIFY(h.form->Modified());
    QCOMPARE(h.dialogs.unexpected, 0);
    h.dialogs.calls.clear();
}

// Unlocks by keys: the key file's passphrase typed and Return, or Return on
// the button alone for a key file without one.
void UnlockByKeys(const Harness& h, const QString& passphrase, bool withPassphrase)
{
    // Without a key passphrase the field is hidden. The panel must have put the focus on the
    // Unlock button, and Return there reads the key file.
    if (!withPassphrase) {
        QCOMPARE(QApplication::focusWidget(), UnlockButton(h));
        QTest::keyClick(UnlockButton(h), Qt::Key_Return);
        return;
    }
    // With a key passphrase the field has the focus, so typing and Return go to it.
    QCOMPARE(QApplication::focusWidget(), LockField(h));
    TypeIntoPanel(h, passphrase);
    QTest::keyClick(LockField(h), Qt::Key_Return);
}

// Lets pending events run before scanning memory, so the scan sees the state the last step left.
std::vector<memscan::Found> Copies(const std::string& needle)
{
    Harness::idle();
    return memscan::Find(needle);
}

} // namespace

class TestLockKeys : public QObject {
    Q_OBJECT
private slots:
    void aDocumentOpenedWithAKeyLocksAndUnlocks_data();
    void aDocumentOpenedWithAKeyLocksAndUnlocks();
    void aWrongKeyPassphraseLeavesItLocked();
    void aKeyFilesDerivationFinishesIntoTheLock();
    void savedWhileLockedOpensWithAge_data();
    void savedWhileLockedOpensWithAge();
    void aLockedDocumentLeavesNoIdentity_data();
    void aLockedDocumentLeavesNoIdentity();

private:
    // One temporary directory for the object; names carry the row's bool so that rows do not share
    // files.
    QTemporaryDir dir_;
};

void TestLockKeys::aDocumentOpenedWithAKeyLocksAndUnlocks_data()
{
    QTest::addColumn<bool>("withPassphrase");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("key file with a passphrase")
        << true << QStringLiteral("Escriba la frase de paso de la clave «con-frase.age» para desbloquearlo");
    QTest::newRow("key file without one")
        << false
        << QStringLiteral(
               "Pulse «Desbloquear» para leer de nuevo la clave «sin-frase.txt», que no tiene frase de paso");
}

void TestLockKeys::aDocumentOpenedWithAKeyLocksAndUnlocks()
{
    QFETCH(bool, withPassphrase);
    QFETCH(QString, prompt);
    // The document is sealed for both identities, but the key file holds only mine.
    const protect::X25519Identity mine = protect::X25519Identity::Generate();
    const protect::X25519Identity other = protect::X25519Identity::Generate();
    const QString key =
        dir_.filePath(withPassphrase ? QStringLiteral("con-frase.age") : QStringLiteral("sin-frase.txt"));
    WriteKeyFile(key, mine, withPassphrase ? kKeyPassphrase : QString());
    const QString doc = dir_.filePath(QStringLiteral("carta-%1.age").arg(withPassphrase));
    QVERIFY(WriteBytes(doc, QByteArray::fromStdString(DocumentFor({other.Recipient(), mine.Recipient()}))));

    Harness h;
    OpenAndChange(h, doc, key, withPassphrase);
    const std::string bytes = sigilo::ui::FileBytes(*h.memo());
    const Place place = PlaceOf(h);
    QVERIFY(place.anchor != place.position);
    QCOMPARE(place.scroll, 25);

    for (int round = 0; round < 2; ++round) { // locked again as it was unlocked
        h.ctrl(Qt::Key_L);
        QVERIFY(ShowsOnlyThePanel(h));
        QVERIFY(h.form->Modified());
        QCOMPARE(Part<QLabel>(*h.form, "LockPrompt")->text(), prompt);
        // The field shows only when the key file has a passphrase, and always masks what is typed.
        QCOMPARE(LockField(h)->isVisible(), withPassphrase);
        QCOMPARE(LockField(h)->echoMode(), QLineEdit::Password);

        UnlockByKeys(h, kKeyPassphrase, withPassphrase);
        QVERIFY(!h.form->Locked());
        QVERIFY(h.memo()->isVisible());
        QCOMPARE(sigilo::ui::FileBytes(*h.memo()), bytes);
        QCOMPARE(PlaceOf(h), place);
        QVERIFY(h.form->Modified());
        QVERIFY(h.memo()->hasFocus());
        QVERIFY(Action(*h.form, "Bloquear1")->isEnabled());
        QCOMPARE(h.dialogs.calls.size(), 0); // the key file read again without a box
    }
    // The key is loaded again: the document opens again with no question.
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {doc};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "message"}));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLockKeys::aWrongKeyPassphraseLeavesItLocked()
{
    const protect::X25519Identity mine = protect::X25519Identity::Generate();
    const QString key = dir_.filePath(QStringLiteral("mal.age"));
    WriteKeyFile(key, mine, kKeyPassphrase);
    const QString doc = dir_.filePath(QStringLiteral("mal-carta.age"));
    QVERIFY(WriteBytes(doc, QByteArray::fromStdString(DocumentFor({mine.Recipient()}))));
    Harness h;
    OpenAndChange(h, doc, key, true);
    const std::string bytes = sigilo::ui::FileBytes(*h.memo());
    h.ctrl(Qt::Key_L);
    // One wrong passphrase is off by its last letter and one is empty, and each gets the same
    // message.
    for (const QString& wrong : {QStringLiteral("llave del 2.º derecha n"), QString()}) {
        UnlockByKeys(h, wrong, true);
        QVERIFY(ShowsOnlyThePanel(h));
        QCOMPARE(LockMessage(h)->text(),
                 QStringLiteral("La frase de paso no es la correcta: el documento sigue bloqueado"));
        QVERIFY(LockField(h)->text().isEmpty());
    }
    // A key file gone is said as what it is.
    const QString away = dir_.filePath(QStringLiteral("fuera.age"));
    // With the key file renamed away, the message names the missing file and ends with the usual
    // note. Renaming it back lets the unlock succeed.
    QVERIFY(QFile::rename(key, away));
    UnlockByKeys(h, kKeyPassphrase, true);
    QVERIFY(ShowsOnlyThePanel(h));
    QVERIFY2(LockMessage(h)->text().contains(QStringLiteral("mal.age")) &&
                 LockMessage(h)->text().endsWith(QStringLiteral(": el documento sigue bloqueado")),
             qPrintable(LockMessage(h)->text()));
    QVERIFY(QFile::rename(away, key));
    UnlockByKeys(h, kKeyPassphrase, true);
    QVERIFY(!h.form->Locked());
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()), bytes);
    QCOMPARE(h.dialogs.calls.size(), 0); // said in the panel, no box
}

void TestLockKeys::aKeyFilesDerivationFinishesIntoTheLock()
{
    const protect::X25519Identity mine = protect::X25519Identity::Generate();
    const QString key = dir_.filePath(QStringLiteral("derivando.age"));
    WriteKeyFile(key, mine, kKeyPassphrase);
    const QString doc = dir_.filePath(QStringLiteral("derivando-carta.age"));
    QVERIFY(WriteBytes(doc, QByteArray::fromStdString(DocumentFor({mine.Recipient()}))));
    // The lock comes while the key file's passphrase is being tried, with
    // a plain document still in the window.
    Harness* harness = nullptr;
    int derivations = 0;
    // The same hook as in TestLock: the lock comes during the key file's derivation, before the
    // document is shown.
    Harness h(LockDuringTheFirstDerivation(harness, derivations));
    harness = &h;
    h.dialogs.files = {doc, key};
    h.dialogs.passphrases = {kKeyPassphrase};
    h.ctrl(Qt::Key_A);
    // Only the key file's passphrase was derived, and the lock still closed the window.
    QCOMPARE(derivations, 1);
    QVERIFY(ShowsOnlyThePanel(h));
    UnlockByKeys(h, kKeyPassphrase, true);
    QVERIFY(!h.form->Locked());
    // Unlocking reads the key file once more, so the count rises to two.
    QCOMPARE(derivations, 2);
    // The editor holds what the identity decrypts directly from the document.
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()),
             std::string(protect::UnprotectBytesWith(ReadBytes(doc).toStdString(), {mine}).View()));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLockKeys::savedWhileLockedOpensWithAge_data()
{
    QTest::addColumn<bool>("savedForBoth");
    // Opened with the key only: the other recipients are not known, and
    // the user is told the file will be for that key alone.
    QTest::newRow("opened with the key") << false;
    QTest::newRow("saved for both first") << true;
}

void TestLockKeys::savedWhileLockedOpensWithAge()
{
    QFETCH(bool, savedForBoth);
    const QString age = QStandardPaths::findExecutable(QStringLiteral("age"));
    if (age.isEmpty())
        QSKIP("needs the age package");
    const protect::X25519Identity mine = protect::X25519Identity::Generate();
    const protect::X25519Identity other = protect::X25519Identity::Generate();
    const QString key = dir_.filePath(QStringLiteral("de-age-keygen-%1.txt").arg(savedForBoth));
    // The key file has no passphrase, so the age tool can read it with -i.
    WriteKeyFile(key, mine);
    const QString doc = dir_.filePath(QStringLiteral("para-guardar-%1.age").arg(savedForBoth));
    QVERIFY(WriteBytes(doc, QByteArray::fromStdString(DocumentFor({mine.Recipient(), other.Recipient()}))));

    Harness h;
    OpenAndChange(h, doc, key, false);
    if (savedForBoth) {
        h.dialogs.files = {doc};
        // The recipients dialog returns both recipients, one per line, so the save seals for two.
        h.dialogs.recipientAnswers = {
            {RecipientsAction::Protect, Text(mine.Recipient()) + u'\n' + Text(other.Recipient())}};
        h.ctrl(Qt::Key_G);
        QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "recipients", "message"}));
        QCOMPARE(Part<QLabel>(*h.form, "ProtectedPanel")->text(),
                 QStringLiteral("Documento protegido para 2 destinatarios"));
        h.memo()->setFocus();
        QTest::keyClick(h.memo(), Qt::Key_End, Qt::ControlModifier);
        // A further change after that save keeps the document modified for the locked save.
        h.type(QStringLiteral(" y otro cambio"));
        h.dialogs.calls.clear();
    }
    const QByteArray bytes = QByteArray::fromStdString(sigilo::ui::FileBytes(*h.memo()));
    QVERIFY(h.form->Modified());

    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    const QString path = dir_.filePath(QStringLiteral("bloqueado-%1.age").arg(savedForBoth));
    h.dialogs.files = {path};
    if (!savedForBoth)
        h.dialogs.answers = {MsgAnswer::Yes};
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(),
             savedForBoth ? (QStringList{"save", "message"}) : (QStringList{"save", "box", "message"}));
    if (!savedForBoth)
        QCOMPARE(h.dialogs.calls[1].text,
                 QStringLiteral("El documento está bloqueado y se abrió con su clave: se guardará protegido solo para "
                                "ella. ¿Quiere guardarlo así? Para elegir sus destinatarios, desbloquéelo antes"));
    QVERIFY(ShowsOnlyThePanel(h));
    const QByteArray file = ReadBytes(path);
    QVERIFY(!file.contains(kMarker));
    // The age header has one X25519 stanza per recipient: two after saving for both, otherwise
    // one.
    QCOMPARE(file.count("\n-> X25519 "), savedForBoth ? 2 : 1);

    // age opens it with the key file, to the text with its changes.
    const QString out = dir_.filePath(QStringLiteral("de-age-%1.txt").arg(savedForBoth));
    QProcess p;
    p.start(age, {QStringLiteral("-d"), QStringLiteral("-i"), key, QStringLiteral("-o"), out, path});
    // Waits up to 60 seconds for age to finish.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(ReadBytes(out), bytes);
    QVERIFY(bytes.contains(kMarker));
    // The other recipient only when the document was saved for them.
    bool otherOpens = true;
    // Decrypting as the other recipient fails with NoMatch when the file was not sealed for them.
    try {
        (void)protect::UnprotectBytesWith(file.toStdString(), {other});
    } catch (const protect::AgeError& e) {
        QCOMPARE(e.Which(), protect::Problem::NoMatch);
        otherOpens = false;
    }
    QCOMPARE(otherOpens, savedForBoth);

    // Still locked, and unlocked as before.
    h.dialogs.calls.clear();
    // The key file has no passphrase, so the unlock is Return on the button with an empty
    // passphrase.
    UnlockByKeys(h, {}, false);
    QVERIFY(!h.form->Locked());
    QCOMPARE(QByteArray::fromStdString(sigilo::ui::FileBytes(*h.memo())), bytes);
    QCOMPARE(h.dialogs.calls.size(), 0);
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLockKeys::aLockedDocumentLeavesNoIdentity_data()
{
    QTest::addColumn<bool>("withPassphrase");
    QTest::newRow("key file with a passphrase") << true;
    QTest::newRow("key file without one") << false;
}

void TestLockKeys::aLockedDocumentLeavesNoIdentity()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("not under AddressSanitizer"); // its heap is not glibc's
#endif
    // The scan is meaningful only if freed memory is overwritten; that is the setting this test
    // object is registered with.
    QVERIFY(sigilo::ui::FreedMemoryIsOverwritten());
    QFETCH(bool, withPassphrase);
    const QString key = dir_.filePath(QStringLiteral("memoria-%1.age").arg(withPassphrase));
    const QString doc = dir_.filePath(QStringLiteral("memoria-carta-%1.age").arg(withPassphrase));
    // The identity's text and its 32 bytes, as the needles; the test keeps
    // no other copy once the key file is written.
    std::string text;
    std::string raw;
    {
        const protect::X25519Identity mine = protect::X25519Identity::Generate();
        WriteKeyFile(key, mine, withPassphrase ? kKeyPassphrase : QString());
        QVERIFY(WriteBytes(doc, QByteArray::fromStdString(DocumentFor({mine.Recipient()}))));
        const protect::SecureBytes t = mine.Text();
        text.assign(t.View());
        // Bech32Decode with the secret-key prefix gives the identity's 32 raw bytes, the second
        // needle.
        raw.assign(protect::Bech32Decode(t.View(), "age-secret-key-").View());
    }
    QCOMPARE(raw.size(), std::size_t{32});
    // A marker of its own: no other test typed it.
    const std::string marker = withPassphrase ? "marcador 7302 solo en memoria" : "marcador 7303 solo en memoria";
    // The marker as QString stores it on a little-endian machine: each ASCII byte followed by a
    // zero byte.
    std::string marker16;
    for (const char c : marker) {
        marker16.push_back(c);
        marker16.push_back('\0');
    }

    Harness h;
    OpenAndChange(h, doc, key, withPassphrase, marker.c_str());
    // The needles are right: unlocked, the key is loaded and the editor
    // holds the marker.
    QVERIFY(!Copies(raw).empty());
    QVERIFY(!Copies(marker16).empty());

    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    // Each needle is paired with a name for the failure message, and the message lists where a
    // copy was found.
    const std::pair<const char*, const std::string&> needles[] = {
        {"its bytes", raw}, {"its text", text}, {"the marker", marker}, {"the marker in UTF-16", marker16}};
    for (const auto& [what, needle] : needles) {
        const auto found = Copies(needle);
        QVERIFY2(found.empty(), (what + (": " + memscan::Describe(found))).c_str());
    }

    UnlockByKeys(h, kKeyPassphrase, withPassphrase);
    QVERIFY(!h.form->Locked());
    QVERIFY(!Copies(raw).empty()); // loaded again
    QCOMPARE(h.dialogs.unexpected, 0);
}

// Registers the object with sigilo::ui::OverwriteFreedMemory, which the memory test checks for
// before scanning.
SIGILO_UI_TEST(TestLockKeys, "tst_lock_keys", sigilo::ui::OverwriteFreedMemory);
#include "tst_lock_keys.moc"
