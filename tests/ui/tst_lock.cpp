// Locking a protected document: what a locked window shows and holds, the
// way back with its passphrase, and every way out that keeps the changes.
#include "tests/support/AgeExpect.h"
#include "tests/support/LockTestUtil.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "app/CommandLine.h"
#include "protect/Age.h"
#include "ui/dialogs/PasswordPrompt.h"
#include "ui/dialogs/QtDialogs.h"
#include "ui/document/Background.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <semaphore>
#include <set>

using sigilo::ui::MsgAnswer;

namespace {

// Non-ASCII letters make the passphrase travel through the lock field, the save prompts and, via
// toStdString's UTF-8, UnprotectBytes as multi-byte text. The wrong-passphrase test uses a variant
// that differs only in its last digit.
const QString kPassphrase = QStringLiteral("cigüeña ñandú 7");

// A protected document saved, then changed and not saved again: many lines,
// a selection, scrolled down.
void OpenChangedDocument(Harness& h, const QString& path)
{
    // 120 lines make the document taller than the window, so there is room to scroll. Callers then
    // check that the scroll value is 25.
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines.append(QStringLiteral("línea %1 del documento: ñ € ¿?").arg(i));
    h.typeLines(lines);
    // After this save the document is protected, and the lock action becomes enabled.
    h.saveWithPassphrase(path, kPassphrase);
    QVERIFY(h.form->Protected());
    // The Return and text typed after the save leave the document modified. These are the unsaved
    // changes every lock test must find again after unlocking.
    h.enter();
    h.type(QStringLiteral("cambio sin guardar"));
    SelectAndScroll(h);
    // Clearing the recorded calls means later counts, such as calls.size() being 0, see only what
    // the test itself did.
    h.dialogs.calls.clear();
}

// Decrypts the file at path with kPassphrase and copies the plaintext into a std::string. Tests
// compare it byte for byte with FileBytes taken before the lock.
std::string Opened(const QString& path)
{
    return std::string(
        sigilo::protect::UnprotectBytes(ReadBytes(path).toStdString(), kPassphrase.toStdString()).View());
}

// The dialogs of the kinds named are the real ones; the rest are scripted.
class SomeReal final : public sigilo::ui::Dialogs {
public:
    // Keeps a reference to the harness's scripted dialogs, so it must not outlive them. real holds
    // kind names such as "save" or "box", and those kinds go to QtDialogs once live is set.
    SomeReal(ScriptedDialogs& scripted, std::set<QString> real) : scripted_(scripted), real_(std::move(real)) {}
    void ShowMessage(QWidget* p, const QString& text) override
    {
        // Real both decides and records the kind. shown therefore gets the kind before the real
        // dialog opens, including a dialog the lock later shuts.
        Real("message") ? real_dialogs_.ShowMessage(p, text) : scripted_.ShowMessage(p, text);
    }
    MsgAnswer MessageBox(QWidget* p, const QString& caption, const QString& text, sigilo::ui::MsgIcon icon,
                         sigilo::ui::MsgButtons buttons) override
    {
        return Real("box") ? real_dialogs_.MessageBox(p, caption, text, icon, buttons)
                           : scripted_.MessageBox(p, caption, text, icon, buttons);
    }
    bool OpenFile(QWidget* p, sigilo::ui::FileDialogState& s) override
    {
        return Real("open") ? real_dialogs_.OpenFile(p, s) : scripted_.OpenFile(p, s);
    }
    bool SaveFile(QWidget* p, sigilo::ui::FileDialogState& s) override
    {
        return Real("save") ? real_dialogs_.SaveFile(p, s) : scripted_.SaveFile(p, s);
    }
    bool ChooseFont(QWidget* p, QFont& f, QColor& c) override
    {
        return Real("font") ? real_dialogs_.ChooseFont(p, f, c) : scripted_.ChooseFont(p, f, c);
    }
    QString InputPassword(QWidget* p, const QString& caption, const QString& prompt) override
    {
        return Real("password") ? real_dialogs_.InputPassword(p, caption, prompt)
                                : scripted_.InputPassword(p, caption, prompt);
    }
    std::optional<std::size_t> InputLineNumber(QWidget* p, std::size_t current, std::size_t count) override
    {
        return Real("line") ? real_dialogs_.InputLineNumber(p, current, count)
                            : scripted_.InputLineNumber(p, current, count);
    }
    QString InputPassphrase(QWidget* p, const QString& caption, const QString& prompt) override
    {
        return Real("passphrase") ? real_dialogs_.InputPassphrase(p, caption, prompt)
                                  : scripted_.InputPassphrase(p, caption, prompt);
    }
    int Choose(QWidget* p, const QString& caption, const QString& text, const QStringList& buttons) override
    {
        return Real("choice") ? real_dialogs_.Choose(p, caption, text, buttons)
                              : scripted_.Choose(p, caption, text, buttons);
    }
    sigilo::ui::RecipientsAnswer EditRecipients(QWidget* p, const sigilo::ui::RecipientsRequest& request) override
    {
        return Real("recipients") ? real_dialogs_.EditRecipients(p, request) : scripted_.EditRecipients(p, request);
    }
    void ShowRecipients(QWidget* p, const QString& caption, const QString& text, const QString& recipients) override
    {
        Real("shown") ? real_dialogs_.ShowRecipients(p, caption, text, recipients)
                      : scripted_.ShowRecipients(p, caption, text, recipients);
    }
    QStringList shown; // the real ones, as they were opened
    bool live = false; // until then, all are scripted

private:
    // A kind is real only while live is true and real_ holds it. With real_ = {"save"} and live
    // false, SaveFile goes to the script and shown stays empty.
    bool Real(const char* kind)
    {
        const bool real = live && real_.count(QLatin1String(kind)) > 0;
        if (real)
            shown.append(QLatin1String(kind));
        return real;
    }
    // Not owned: the scripted dialogs belong to the harness, and the test checks their calls and
    // answers.
    ScriptedDialogs& scripted_;
    std::set<QString> real_;
    // Owned here and default-constructed. It opens the real Qt dialogs for the kinds in real_.
    sigilo::ui::QtDialogs real_dialogs_;
};

} // namespace

// Each private slot is one test. A slot with the _data suffix supplies the rows of the slot of the
// same name.
class TestLock : public QObject {
    Q_OBJECT
private slots:
    void onlyAProtectedDocumentLocks();
    void lockedShowsNothingAndUnlockingGivesAllBack();
    void aWrongPassphraseLeavesItLocked();
    void savedWhileLockedOpensWithAge();
    void savingAsPlainTextWhileLockedNeedsThePassphrase();
    void everyWayOutKeepsTheChanges_data();
    void everyWayOutKeepsTheChanges();
    void aLockShutsTheBoxThatIsOpen_data();
    void aLockShutsTheBoxThatIsOpen();
    void aDerivationFinishesIntoTheLock_data();
    void aDerivationFinishesIntoTheLock();
    void aLockClosesTheFindBoxAndWipesIt();
    void idleForItsSpellLocks();
    void copiesAreSecretAndGoWithTheLock();
    void theCommandLineSetsTheSpell_data();
    void theCommandLineSetsTheSpell();

private:
    // One temporary directory serves the whole object. Each test and each data row builds its own
    // file name in it, for example with arg(way), so no run reads another's file.
    QTemporaryDir dir_;
};

void TestLock::onlyAProtectedDocumentLocks()
{
    Harness h;
    // Actions and menus are found by object name. The text is checked with its & mnemonic, and the
    // shortcut is Ctrl+L.
    QAction* lock = Action(*h.form, "Bloquear1");
    QCOMPARE(lock->text(), QStringLiteral("&Bloquear"));
    QCOMPARE(lock->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QVERIFY(Menu(*h.form, "Archivo1")->actions().contains(lock));
    h.type(QStringLiteral("texto llano"));
    // A document that was never saved with a passphrase has nothing to seal. The action is
    // disabled, and Ctrl+L below must change neither the text nor the visible editor.
    QVERIFY(!lock->isEnabled());
    h.ctrl(Qt::Key_L);
    QVERIFY(!h.form->Locked());
    QCOMPARE(h.text(), QStringLiteral("texto llano"));
    QVERIFY(h.memo()->isVisible());

    h.saveWithPassphrase(dir_.filePath(QStringLiteral("solo.age")), kPassphrase);
    QVERIFY(lock->isEnabled());
    h.ctrl(Qt::Key_L);
    QVERIFY(h.form->Locked());
    // Once locked, the action disables itself, so a second Ctrl+L cannot lock again.
    QVERIFY(!lock->isEnabled());
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::lockedShowsNothingAndUnlockingGivesAllBack()
{
    Harness h;
    OpenChangedDocument(h, dir_.filePath(QStringLiteral("vuelta.age")));
    // These are the bytes the document would be saved as, taken before the lock. The unlock must
    // give them back exactly.
    const std::string bytes = sigilo::ui::FileBytes(*h.memo());
    const Place place = PlaceOf(h);
    // A non-empty selection is needed; otherwise restoring the anchor and the position separately
    // would go untested.
    QVERIFY(place.anchor != place.position);
    QCOMPARE(place.scroll, 25);
    QVERIFY(h.form->Modified());

    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    // Locking keeps the modified state, so the ways out still ask to save.
    QVERIFY(h.form->Modified());
    QVERIFY(LockField(h)->hasFocus());
    // Every action that would read or change the hidden text is disabled. File actions, quitting
    // and help stay enabled, because the ways out must still work while locked.
    for (const char* name : {"Encriptar1", "Desencriptar1", "Deshacer1", "Contrasea1", "Fuente1", "Bloquear1"})
        QVERIFY2(!Action(*h.form, name)->isEnabled(), name);
    for (const char* name : {"Nuevo1", "Salir1", "Guardar1", "Salir2", "Acercade1", "Ayuda2"})
        QVERIFY2(Action(*h.form, name)->isEnabled(), name);
    // Undo and the cipher's keys reach nothing.
    h.ctrl(Qt::Key_Z);
    h.ctrl(Qt::Key_D);
    QVERIFY(ShowsOnlyThePanel(h));
    // Neither shortcut opened any dialog, scripted or otherwise.
    QCOMPARE(h.dialogs.calls.size(), 0);

    TypeIntoPanel(h, kPassphrase);
    h.click(Part<QPushButton>(*h.form, "UnlockButton"));
    QVERIFY(!h.form->Locked());
    QVERIFY(h.memo()->isVisible());
    // The text, the selection with its scroll, the modified flag and the focus all come back as
    // they were. The field is emptied so the passphrase is not left in the widget.
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()), bytes);
    QCOMPARE(PlaceOf(h), place);
    QVERIFY(h.form->Modified());
    QVERIFY(h.memo()->hasFocus());
    QVERIFY(LockField(h)->text().isEmpty());
    for (const char* name : {"Encriptar1", "Deshacer1", "Fuente1", "Bloquear1"})
        QVERIFY2(Action(*h.form, name)->isEnabled(), name);
    // Locked again with no derivation and unlocked by Return.
    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    TypeIntoPanel(h, kPassphrase);
    // Return in the field unlocks just as the button does.
    QTest::keyClick(LockField(h), Qt::Key_Return);
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()), bytes);
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::aWrongPassphraseLeavesItLocked()
{
    Harness h;
    OpenChangedDocument(h, dir_.filePath(QStringLiteral("mal.age")));
    const std::string bytes = sigilo::ui::FileBytes(*h.memo());
    h.ctrl(Qt::Key_L);
    // One passphrase is off by its last character and one is empty. Neither unlocks, and each gets
    // the same message.
    for (const QString& wrong : {QStringLiteral("cigüeña ñandú 8"), QString()}) {
        TypeIntoPanel(h, wrong);
        QTest::keyClick(LockField(h), Qt::Key_Return);
        QVERIFY(ShowsOnlyThePanel(h));
        QCOMPARE(LockMessage(h)->text(),
                 QStringLiteral("La frase de paso no es la correcta: el documento sigue bloqueado"));
        // After each failure the field is emptied, so a retry starts from nothing.
        QVERIFY(LockField(h)->text().isEmpty());
    }
    // Escape in the field neither unlocks nor says anything new.
    QTest::keyClick(LockField(h), Qt::Key_Escape);
    QVERIFY(ShowsOnlyThePanel(h));
    TypeIntoPanel(h, kPassphrase);
    QVERIFY(LockMessage(h)->text().isEmpty()); // typing clears what was said
    QTest::keyClick(LockField(h), Qt::Key_Return);
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()), bytes);
    QCOMPARE(h.dialogs.calls.size(), 0); // said in the panel, no box
}

void TestLock::savedWhileLockedOpensWithAge()
{
    // Skipped where the external helpers are missing, because the check needs the age tool.
    if (!HaveAgeAndExpect())
        QSKIP("needs the age and expect packages");
    Harness h;
    OpenChangedDocument(h, dir_.filePath(QStringLiteral("antes.age")));
    const QByteArray bytes = QByteArray::fromStdString(sigilo::ui::FileBytes(*h.memo()));
    h.ctrl(Qt::Key_L);
    const QString path = dir_.filePath(QStringLiteral("bloqueado.age"));
    // The scripted Save dialog answers with this path. The test uses Ctrl+G as the save shortcut.
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_G);
    // Only the Save dialog and one message appear, and no passphrase prompt. The locked document
    // is sealed again without the user typing anything.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QVERIFY(ShowsOnlyThePanel(h));
    // The plaintext change must not be readable in the saved file.
    QVERIFY(!ReadBytes(path).contains("cambio"));

    const QString out = dir_.filePath(QStringLiteral("de-age.txt"));
    // Decrypts with the external age tool, with the passphrase typed for it. The result is empty
    // if the tool could not be run; otherwise it holds the exit status, which must be 0.
    const auto code = AgeDecryptTyping(dir_.path(), kPassphrase, {QStringLiteral("-o"), out, path});
    QVERIFY(code);
    QCOMPARE(*code, 0);
    // What age decrypts equals the editor's bytes at lock time, so the unsaved change went into
    // the locked save.
    QCOMPARE(ReadBytes(out), bytes);
    QVERIFY(bytes.contains("cambio sin guardar"));
}

void TestLock::savingAsPlainTextWhileLockedNeedsThePassphrase()
{
    Harness h;
    OpenChangedDocument(h, dir_.filePath(QStringLiteral("llano.age")));
    h.ctrl(Qt::Key_L);
    const QString txt = dir_.filePath(QStringLiteral("llano.txt"));
    h.dialogs.files = {txt};
    // Choosing the text filter asks for an unprotected save. A locked document refuses this with a
    // box instead of writing.
    h.dialogs.filter = QStringLiteral("Texto (*.txt)");
    h.ctrl(Qt::Key_G);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    QCOMPARE(h.dialogs.calls[1].text, QStringLiteral("El documento está bloqueado: desbloquéelo con su frase de "
                                                     "paso para guardarlo sin protección"));
    // The refusal writes no file at all.
    QVERIFY(!QFile::exists(txt));
    QVERIFY(ShowsOnlyThePanel(h));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::everyWayOutKeepsTheChanges_data()
{
    QTest::addColumn<QString>("way");
    for (const char* way : {"close", "log out", "new", "open", "drop"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void TestLock::everyWayOutKeepsTheChanges()
{
    QFETCH(QString, way);
    const QString other = dir_.filePath(QStringLiteral("otro.txt"));
    // The plain file that the open and drop rows load after saving.
    QVERIFY(WriteBytes(other, "otro documento"));
    const QString saved = dir_.filePath(QStringLiteral("salida-%1.age").arg(way));
    Harness h;
    OpenChangedDocument(h, dir_.filePath(QStringLiteral("entrada-%1.age").arg(way)));
    const std::string bytes = sigilo::ui::FileBytes(*h.memo());
    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    // Yes answers the save-before question. The first file goes to the Save dialog; in the open
    // row the second answers the Open dialog. The order matters because the scripted answers are
    // used up in turn.
    h.dialogs.answers = {MsgAnswer::Yes};
    h.dialogs.files = {saved};
    if (way == QLatin1String("open"))
        h.dialogs.files.append(other);
    if (way == QLatin1String("close")) {
        // close returns true: the window accepts closing once the locked document is saved.
        QVERIFY(h.form->close());
    } else if (way == QLatin1String("log out")) {
        QVERIFY(h.form->SessionEnding(true));
    } else if (way == QLatin1String("new")) {
        h.ctrl(Qt::Key_N);
    } else if (way == QLatin1String("open")) {
        h.ctrl(Qt::Key_A);
    } else {
        // The drop is delivered straight to the lock panel. Its drag-enter must be accepted first,
        // so the test checks that explicitly.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        QWidget* panel = Part<QWidget>(*h.form, "LockPanel");
        const QPoint at = panel->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &drop);
        // Lets the drop's handling run through before the checks below.
        h.idle();
    }
    // Each way out first asks whether to save, then opens the Save dialog.
    QCOMPARE(h.dialogs.calls.first().kind, QStringLiteral("box"));
    QVERIFY(h.dialogs.calls.first().text.startsWith(QStringLiteral("¿Quiere guardar el documento actual antes de")));
    QCOMPARE(h.dialogs.calls[1].kind, QStringLiteral("save"));
    // The saved file decrypts to the bytes taken before locking.
    QCOMPARE(Opened(saved), bytes);
    // After close and log out the window is gone, so only the saved file is checked. The other
    // ways must leave an unlocked, unprotected window holding the new or loaded document.
    if (way != QLatin1String("close") && way != QLatin1String("log out")) {
        QVERIFY(!h.form->Locked());
        QVERIFY(h.memo()->isVisible());
        QCOMPARE(h.text(), way == QLatin1String("new") ? QString() : QStringLiteral("otro documento"));
        QVERIFY(!h.form->Protected());
    }
    // Every scripted file was used; in the open row that means both the save path and the opened
    // file.
    QVERIFY(h.dialogs.files.isEmpty());
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::aLockShutsTheBoxThatIsOpen_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("the Save dialog") << QStringLiteral("save");
    QTest::newRow("the question before closing") << QStringLiteral("box");
    QTest::newRow("the passphrase prompt") << QStringLiteral("passphrase");
    QTest::newRow("the line to go to") << QStringLiteral("line");
    QTest::newRow("the font box") << QStringLiteral("font");
}

void TestLock::aLockShutsTheBoxThatIsOpen()
{
    QFETCH(QString, box);
    const QString other = dir_.filePath(QStringLiteral("otro-protegido.age"));
    // A protected file for the passphrase row. Opening it after declining to save leads to the
    // real passphrase prompt.
    QVERIFY(WriteBytes(other, QByteArray::fromStdString(sigilo::protect::ProtectBytes("otro", "clave", false, 10))));
    Harness h;
    // The harness's window, its boxes through these dialogs.
    SomeReal dialogs(h.dialogs, {box});
    // Replaces the harness's window with one built on these dialogs. The wait for activation lets
    // the modal dialog come up in a focused window.
    h.form = std::make_unique<sigilo::ui::TForm1>(&dialogs, nullptr, FastKeys());
    h.form->show();
    h.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.memo()->setFocus();
    OpenChangedDocument(h, dir_.filePath(QStringLiteral("caja-%1.age").arg(box)));
    const std::string text = sigilo::ui::FileBytes(*h.memo());
    // Set after setup, so the saving inside OpenChangedDocument still goes through the script.
    dialogs.live = true;

    QString seen;
    // A zero timer fires only once an event loop runs, which here means inside the modal dialog's
    // own loop while the call below blocks. It waits for the modal widget, records its class, then
    // locks.
    QTimer::singleShot(0, h.form.get(), [&] {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        seen = QString::fromLatin1(QApplication::activeModalWidget()->metaObject()->className());
        h.form->LockDocument(); // as a signal of the desktop would
    });
    // close must return false: a lock during the question before closing cancels the close.
    bool closed = false;
    if (box == QLatin1String("save")) {
        h.ctrl(Qt::Key_G);
    } else if (box == QLatin1String("box")) {
        closed = h.form->close();
    } else if (box == QLatin1String("line")) {
        h.ctrl(Qt::Key_T);
    } else if (box == QLatin1String("font")) {
        h.ctrl(Qt::Key_F);
    } else {
        // No declines the save question, and the Open dialog returns the protected file, so its
        // passphrase prompt is the real box.
        h.dialogs.answers = {MsgAnswer::No};
        h.dialogs.files = {other};
        h.ctrl(Qt::Key_A);
    }
    h.idle();
    // Exactly one real dialog was opened, and of this row's kind.
    QCOMPARE(dialogs.shown, QStringList{box});
    // A modal widget was up when the lock came, and none is left afterwards.
    QVERIFY(!seen.isEmpty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!closed);
    QVERIFY(ShowsOnlyThePanel(h));
    // Nothing said after the box was shut, and the changes are all there.
    QVERIFY(h.dialogs.Kinds().filter(QStringLiteral("message")).isEmpty());
    TypeIntoPanel(h, kPassphrase);
    QTest::keyClick(LockField(h), Qt::Key_Return);
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()), text);
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::aDerivationFinishesIntoTheLock_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("opening a protected file") << false;
    QTest::newRow("saving a plain document protected") << true;
}

void TestLock::aDerivationFinishesIntoTheLock()
{
    QFETCH(bool, saving);
    // int{saving} turns the row into 0 or 1 in the file name.
    const QString path = dir_.filePath(QStringLiteral("derivando-%1.age").arg(int{saving}));
    if (!saving)
        QVERIFY(WriteBytes(
            path, QByteArray::fromStdString(sigilo::protect::ProtectBytes("lo que se abr\xED"
                                                                          "a\nmientras",
                                                                          kPassphrase.toStdString(), false, 10))));
    // The hook passed to the harness's constructor needs that harness, so it gets a pointer filled
    // in right after construction. derivations counts what the tests' comments call derivations.
    Harness* harness = nullptr;
    int derivations = 0;
    Harness h(LockDuringTheFirstDerivation(harness, derivations));
    harness = &h;
    h.dialogs.files = {path};
    if (saving) {
        h.typeLines({QStringLiteral("lo que se abría"), QStringLiteral("mientras")});
        h.dialogs.choices = {0}; // with a passphrase
        // Two passphrase answers are scripted for saving, while opening below takes one.
        h.dialogs.passphrases = {kPassphrase, kPassphrase};
        h.ctrl(Qt::Key_G);
    } else {
        h.dialogs.passphrases = {kPassphrase};
        h.ctrl(Qt::Key_A);
    }
    h.idle();
    QCOMPARE(derivations, 1); // the lock took none
    QVERIFY(ShowsOnlyThePanel(h));
    // The saved bytes have \r\n line ends where the editor shows \n.
    if (saving)
        QCOMPARE(Opened(path), std::string("lo que se abr\xED"
                                           "a\r\nmientras"));
    TypeIntoPanel(h, kPassphrase);
    QTest::keyClick(LockField(h), Qt::Key_Return);
    QCOMPARE(derivations, 2); // unlocking derives once
    QVERIFY(!h.form->Locked());
    QCOMPARE(h.text(), QStringLiteral("lo que se abría\nmientras"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::aLockClosesTheFindBoxAndWipesIt()
{
    Harness h;
    OpenChangedDocument(h, dir_.filePath(QStringLiteral("buscar.age")));
    // Ctrl+B opens the find box, and the search text is typed into it.
    h.ctrl(Qt::Key_B);
    auto* box = Part<QWidget>(*h.form, "FindBox");
    QVERIFY(box->isVisible());
    auto* find = Part<QLineEdit>(*box, "FindText");
    QTest::keyClicks(find, QStringLiteral("documento"));
    QCOMPARE(find->text(), QStringLiteral("documento"));
    h.form->LockDocument(); // as a signal of the desktop would, the box having the focus
    QVERIFY(ShowsOnlyThePanel(h));
    // The lock hides the box and empties its field, so the search term does not stay in a widget
    // while locked.
    QVERIFY(!box->isVisible());
    QVERIFY(find->text().isEmpty());
    // Nothing to find while locked.
    for (const char* name : {"Buscar1", "BuscarSiguiente1", "BuscarAnterior1", "Reemplazar1", "IrALinea1"})
        QVERIFY2(!Action(*h.form, name)->isEnabled(), name);
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::idleForItsSpellLocks()
{
    using std::chrono::minutes;
    // Milliseconds in a minute, the unit the hand-moved clock counts in.
    constexpr std::int64_t kMinute = 60000;
    std::int64_t now = 0; // the boot clock, moved by hand
    Harness h;
    // A look of the watch, as its timer makes them.
    const auto looked = [&h] { Part<sigilo::ui::IdleWatch>(*h.form, "IdleWatch")->Look(); };
    // A 10-minute spell, measured on the hand-moved clock instead of the real one.
    h.form->WatchIdle(
        minutes(10), [&] { return now; }, std::chrono::milliseconds(5));
    h.type(QStringLiteral("llano"));
    // Eleven minutes pass the spell, but a plain document has nothing to lock.
    now += 11 * kMinute;
    looked();
    QVERIFY(!h.form->Locked()); // a plain document has nothing to lock

    OpenChangedDocument(h, dir_.filePath(QStringLiteral("quieto.age")));
    // The typing in OpenChangedDocument came at 11 minutes, so 9 more minutes stay under the
    // 10-minute spell.
    now += 9 * kMinute;
    looked();
    QVERIFY(!h.form->Locked());
    h.type(QStringLiteral("x")); // input starts the spell again
    QTest::mouseMove(h.memo()->viewport(), QPoint(5, 5));
    const std::string bytes = sigilo::ui::FileBytes(*h.memo());
    // Nine minutes after the typing and mouse move at 20 minutes, still under the spell.
    now += 9 * kMinute;
    looked();
    QVERIFY(!h.form->Locked());
    // Suspended in the middle: the boot clock goes on while no timer runs;
    // the watch's own look finds the spell passed.
    now += 120 * kMinute;
    QTRY_VERIFY(ShowsOnlyThePanel(h));
    TypeIntoPanel(h, kPassphrase);
    QTest::keyClick(LockField(h), Qt::Key_Return);
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()), bytes);

    // Off: a day without input locks nothing.
    h.form->WatchIdle(
        minutes(0), [&] { return now; }, std::chrono::milliseconds(5));
    now += 1440 * kMinute;
    looked();
    QVERIFY(!h.form->Locked());
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestLock::theCommandLineSetsTheSpell_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("refused");
    const QString f = QStringLiteral("doc.age");
    const QString o = QStringLiteral("--bloqueo");
    // With no option the spell defaults to 10 minutes and no file is named.
    QTest::newRow("nothing") << QStringList{} << 10 << QString() << false;
    QTest::newRow("a file") << QStringList{f} << 10 << f << false;
    QTest::newRow("minutes and a file") << QStringList{o, QStringLiteral("3"), f} << 3 << f << false;
    QTest::newRow("a file and minutes") << QStringList{f, o, QStringLiteral("25")} << 25 << f << false;
    QTest::newRow("off") << QStringList{o, QStringLiteral("0"), f} << 0 << f << false;
    // 1440 minutes, a day, is accepted; 1441 is refused.
    QTest::newRow("a day") << QStringList{o, QStringLiteral("1440")} << 1440 << QString() << false;
    QTest::newRow("more than a day") << QStringList{o, QStringLiteral("1441")} << 10 << QString() << true;
    // Signed numbers are refused, both "-1" and "+5".
    QTest::newRow("negative") << QStringList{o, QStringLiteral("-1"), f} << 10 << QString() << true;
    QTest::newRow("a sign") << QStringList{o, QStringLiteral("+5"), f} << 10 << QString() << true;
    // The file name after --bloqueo is read as its minutes and refused as not a number.
    QTest::newRow("not a number") << QStringList{o, f} << 10 << QString() << true;
    QTest::newRow("no minutes") << QStringList{f, o} << 10 << f << true;
    // Only one file may be named.
    QTest::newRow("two files") << QStringList{f, f} << 10 << f << true;
}

void TestLock::theCommandLineSetsTheSpell()
{
    QFETCH(QStringList, args);
    QFETCH(int, minutes);
    QFETCH(QString, file);
    QFETCH(bool, refused);
    // The program name goes first, as in argv, so the options start at the second entry.
    args.prepend(QStringLiteral("sigilo"));
    const sigilo::app::CommandLine line = sigilo::app::ReadCommandLine(args);
    // A non-empty error marks a refused line. Refused rows check nothing more, so their minutes
    // and file columns are not used.
    QCOMPARE(!line.error.isEmpty(), refused);
    if (refused)
        return;
    QCOMPARE(line.lockAfter.count(), minutes);
    QCOMPARE(line.file, file);
}

void TestLock::copiesAreSecretAndGoWithTheLock()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The MIME format checked on copies: absent for a plain document, "secret" for a protected
    // one.
    const QString hint = QStringLiteral("x-kde-passwordManagerHint");
    Harness h;
    // Selects everything with Ctrl+Home and Ctrl+Shift+End, then copies with Ctrl+C.
    const auto copyAll = [&] {
        QTest::keyClick(h.memo(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(h.memo(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(h.memo(), Qt::Key_C, Qt::ControlModifier);
    };
    h.type(QStringLiteral("nada secreto"));
    copyAll();
    QCOMPARE(clipboard->text(), QStringLiteral("nada secreto"));
    QVERIFY(!clipboard->mimeData()->hasFormat(hint)); // a plain document's copies are plain

    h.saveWithPassphrase(dir_.filePath(QStringLiteral("copia.age")), kPassphrase);
    // Moves to the end so the typed text is appended after the saved text.
    QTest::keyClick(h.memo(), Qt::Key_End, Qt::ControlModifier);
    h.type(QStringLiteral(" ahora sí"));
    copyAll();
    QCOMPARE(clipboard->text(), QStringLiteral("nada secreto ahora sí"));
    QCOMPARE(clipboard->mimeData()->data(hint), QByteArray("secret"));
    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    // Locking clears a clipboard that holds this window's copy. mimeData may then be null or have
    // no formats.
    QVERIFY(clipboard->text().isEmpty());
    QVERIFY(!clipboard->mimeData() || clipboard->mimeData()->formats().isEmpty());

    // Another program's copy is left as it is.
    TypeIntoPanel(h, kPassphrase);
    QTest::keyClick(LockField(h), Qt::Key_Return);
    copyAll();
    // Another program's text replaces the copy, so the lock below must leave it alone.
    clipboard->setText(QStringLiteral("de otro programa"));
    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    QCOMPARE(clipboard->text(), QStringLiteral("de otro programa"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

// Registers the test object under the name "tst_lock".
SIGILO_UI_TEST(TestLock, "tst_lock");
#include "tst_lock.moc"
