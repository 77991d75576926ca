// The main window: layout, state, the typical road and the cipher runs.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "SigiloBuild.h"

#include "cipher/LineCipher.h"
#include "document/CipherRun.h"
#include "document/FileForm.h"
#include "ui/Unit2.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolTip>

using sigilo::ui::TForm1;

namespace {

// Records Label2's text each time it is painted, one entry per change.
class LabelWatcher final : public QObject {
public:
    // Label2 texts in the order they were painted; a repaint with the same text as the last entry
    // adds nothing, so progressLabels can compare this list with the expected percentages one for
    // one.
    QStringList seen;
    // Only the latest text painted on Label1 is kept; each paint overwrites it.
    QString label1;
    // Installed on qApp, the filter sees every object's events, so it looks only at paint events
    // of widgets whose parent is a TForm2 and ignores labels anywhere else.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<sigilo::ui::TForm2*>(o->parent())) {
            auto* label = qobject_cast<QLabel*>(o);
            // Only the last entry is compared, so a text that comes back after a different one is
            // recorded again.
            if (label && o->objectName() == QLatin1String("Label2") && (seen.isEmpty() || seen.last() != label->text()))
                seen.append(label->text());
            if (label && o->objectName() == QLatin1String("Label1"))
                label1 = label->text();
        }
        // Returning false lets every event through, so watching never changes what is drawn.
        return false;
    }
};

} // namespace

// Every test slot builds its own Harness, so no window state carries over from one slot to the
// next; each slot named with _data supplies the rows QTest feeds to the slot of the same name
// without it.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void initialState();
    void menuItems_data();
    void menuItems();
    void typicalRoadSurvivesBytesZeroTenThirteen();
    void stateAcrossCommands();
    void progressLabels_data();
    void progressLabels();
    void emptyDocumentRun();
    void runKeepsCursorAndCannotBeUndone();
    void shortcutsWhileTyping();
    void undoIsOneStep();
    void undoCannotBringBackWhatNewOrOpenReplaced();
    void enterAndTabInTheEditor();
    void lineSeparatorsBecomeLineBreaks();
    void copyAndPasteKeepEveryByte();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void refusesCharactersWithoutAByte();
    void aSoftHyphenCanBeSeen_data();
    void aSoftHyphenCanBeSeen();
    void aRefusalNamesTheCharacter_data();
    void aRefusalNamesTheCharacter();
    void theSmallestWindowShowsEveryButtonAndPanel();
};

// Checks a fresh window against its designed layout: the title built from SIGILO_VERSION, the
// control bar height, each button's geometry, caption and enabled state, the three status panels,
// an unmodified document, the default cipher parameters and the editor's wrap and Tab modes.
void TestForm1::initialState()
{
    Harness h;
    TForm1& f = *h.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Sigilo v" SIGILO_VERSION));
    QCOMPARE(Part<QWidget>(f, "ControlBar1")->height(), 65);
    struct Designed {
        QPushButton* b;
        int left, width;
        const char* caption;
        bool enabled;
    };
    // The two cipher buttons start disabled because there is no text yet. The left edges leave a
    // 13 pixel gap after each button: 11 + 121 + 13 = 145, 145 + 121 + 13 = 279, 279 + 105 + 13 =
    // 397, 397 + 75 + 13 = 485.
    const Designed buttons[] = {{Button(f, "Button4"), 11, 121, "Encriptar Texto", false},
                                {Button(f, "Button3"), 145, 121, "Desencriptar texto", false},
                                {Button(f, "Button6"), 279, 105, "Contraseña", true},
                                {Button(f, "Button1"), 397, 75, "Guardar", true},
                                {Button(f, "Button2"), 485, 75, "Abrir", true}};
    for (const auto& b : buttons) {
        QCOMPARE(b.b->text(), QString::fromUtf8(b.caption));
        // All five buttons sit at y 2 with a height of 48.
        QCOMPARE(b.b->geometry(), QRect(b.left, 2, b.width, 48));
        QCOMPARE(b.b->isEnabled(), b.enabled);
    }
    // Button4 is the default button, yet enterAndTabInTheEditor expects Enter in the editor not to
    // press it.
    QVERIFY(Button(f, "Button4")->isDefault());
    QCOMPARE(h.panel(0), QStringLiteral(SIGILO_WEB));
    QCOMPARE(h.panel(1), QStringLiteral("Sin Contraseña"));
    // The panel's first text has no colon; the text the other tests expect after an edit is
    // "Número de Lineas: N".
    QCOMPARE(h.panel(2), QStringLiteral("Número de lineas 0"));
    QCOMPARE(Panel(f, 0)->width(), 160);
    QCOMPARE(Panel(f, 1)->width(), 200);
    QCOMPARE(f.statusBar()->height(), 19);
    QVERIFY(!f.Modified());
    QCOMPARE(f.Cipher().Params(), sigilo::DefaultParams());
    QCOMPARE(h.memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // With tabChangesFocus, Tab leaves the editor instead of inserting a tab, which
    // enterAndTabInTheEditor relies on.
    QVERIFY(h.memo()->tabChangesFocus());
}

// One row per QAction: its object name, its caption with the & mnemonic, its shortcut, and whether
// it should carry an icon.
void TestForm1::menuItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("picture");
    // Builds Ctrl plus the given key, the form most shortcuts take.
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };
    QTest::newRow("Nuevo1") << "Nuevo1"
                            << "&Nuevo" << ctrl(Qt::Key_N) << true;
    QTest::newRow("Encriptar1") << "Encriptar1"
                                << "&Encriptar" << ctrl(Qt::Key_E) << true;
    QTest::newRow("Desencriptar1") << "Desencriptar1"
                                   << "&Desencriptar" << ctrl(Qt::Key_D) << false;
    QTest::newRow("Salir1") << "Salir1"
                            << "&Abrir" << ctrl(Qt::Key_A) << true;
    QTest::newRow("Guardar1") << "Guardar1"
                              << "&Guardar" << ctrl(Qt::Key_G) << true;
    QTest::newRow("AbrirComoUtf81") << "AbrirComoUtf81"
                                    << "Abrir como &UTF-8..." << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)
                                    << false;
    QTest::newRow("GuardarComoUtf81") << "GuardarComoUtf81"
                                      << "Guardar &como UTF-8..." << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)
                                      << false;
    // An empty QKeySequence means the action must have no shortcut at all.
    QTest::newRow("Salir2") << "Salir2"
                            << "&Salir" << QKeySequence() << false;
    QTest::newRow("Deshacer1") << "Deshacer1"
                               << "&Deshacer" << ctrl(Qt::Key_Z) << true;
    QTest::newRow("Contrasea1") << "Contrasea1" << QStringLiteral("Contraseña") << ctrl(Qt::Key_K) << true;
    QTest::newRow("Fuente1") << "Fuente1"
                             << "Fuente" << ctrl(Qt::Key_F) << false;
    QTest::newRow("Acercade1") << "Acercade1"
                               << "Acerca de..." << QKeySequence() << false;
    QTest::newRow("Ayuda2") << "Ayuda2"
                            << "Ayuda" << QKeySequence(Qt::Key_F1) << false;
}

// Looks the action up by object name and checks caption, shortcut, icon and enabled state; the
// menu titles and the Archivo1 order below do not depend on the row and are checked again on each
// row.
void TestForm1::menuItems()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, picture);
    Harness h;
    auto* action = h.form->findChild<QAction*>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    // A missing icon gives a null pixmap, so comparing non-null with picture checks both rows that
    // expect an icon and rows that expect none.
    QCOMPARE(!action->icon().pixmap(16, 16).isNull(), picture);
    QVERIFY(action->isEnabled());

    const QStringList menus = {Menu(*h.form, "Archivo1")->title(), Menu(*h.form, "Edicion1")->title(),
                               Menu(*h.form, "Ayuda1")->title()};
    QCOMPARE(menus, (QStringList{"&Archivo", "&Edicion", "Ayuda"}));
    QStringList archivo;
    for (const QAction* a : Menu(*h.form, "Archivo1")->actions())
        archivo.append(a->objectName());
    // The Archivo1 menu lists actions by object name in order; Bloquear1 appears here though it
    // has no row of its own.
    QCOMPARE(archivo, (QStringList{"Nuevo1", "N1", "Encriptar1", "Desencriptar1", "N2", "Salir1", "Guardar1",
                                   "AbrirComoUtf81", "GuardarComoUtf81", "Bloquear1", "N3", "Salir2"}));
}

// Sends text through the whole road: for each of the bytes 0, 10 and 13 a typeable line that
// enciphers to it, plus a line with accents, is typed, enciphered, saved, opened in a second
// window and deciphered, which must give back the typed text.
void TestForm1::typicalRoadSurvivesBytesZeroTenThirteen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mensaje.txt"));
    QStringList lines;
    for (const char byte : {'\0', '\n', '\r'}) {
        // The index passed is the position the line will take in the document, 0, 1 and 2 in turn,
        // since EncryptLine is given a line index too.
        const auto index = static_cast<std::uint64_t>(lines.size());
        const QString line = LineEncipheringTo(byte, index);
        QVERIFY2(!line.isEmpty(), "no typeable line enciphers to the byte");
        lines.append(line);
    }
    lines.append(QStringLiteral("Última línea, con acentos: ñ € ¿?"));

    Harness sender;
    sender.typeLines(lines);
    QCOMPARE(sender.text(), lines.join(u'\n'));
    sender.ctrl(Qt::Key_E);
    QCOMPARE(sender.panel(2), QStringLiteral("Número de Lineas: 4"));
    const QString enciphered = sender.text();
    QVERIFY(enciphered != lines.join(u'\n'));
    // The editor shows the enciphered bytes 0, 10 and 13 as U+2400, U+240A and U+240D, so they
    // cannot act as line breaks; the next check confirms there are still only three breaks.
    QVERIFY(enciphered.contains(QChar(0x2400)) && enciphered.contains(QChar(0x240A)) &&
            enciphered.contains(QChar(0x240D)));
    QCOMPARE(enciphered.count(u'\n'), 3); // still four lines

    sender.dialogs.files = {path};
    sender.ctrl(Qt::Key_G);
    QCOMPARE(sender.dialogs.Kinds(), (QStringList{"save", "message"}));
    QCOMPARE(sender.dialogs.calls.last().text, QStringLiteral("Sigilo: Mensaje Guardado"));
    const QByteArray bytes = ReadBytes(path);
    QVERIFY(bytes.contains(QByteArray("\0@", 2)));
    QVERIFY(bytes.contains(QByteArray("\0J", 2)));
    QVERIFY(bytes.contains(QByteArray("\0M", 2)));
    // Three CR LF pairs for four lines: breaks are written as CR LF, and the bytes 10 and 13
    // produced inside lines add no further pair.
    QCOMPARE(bytes.count("\r\n"), 3);

    // A second Harness starts with no state from the sender, so only the file's bytes reach it.
    Harness receiver;
    receiver.dialogs.files = {path};
    receiver.ctrl(Qt::Key_A);
    QCOMPARE(receiver.dialogs.Kinds(), (QStringList{"open", "message"}));
    QCOMPARE(receiver.dialogs.calls.last().text, QStringLiteral("Sigilo: Mensaje Cargado"));
    QCOMPARE(receiver.text(), enciphered);
    QVERIFY(Button(*receiver.form, "Button3")->isEnabled());
    receiver.ctrl(Qt::Key_D);
    QCOMPARE(receiver.text(), lines.join(u'\n'));
    // No dialog was shown beyond those the script answered, in either window.
    QCOMPARE(receiver.dialogs.unexpected, 0);
    QCOMPARE(sender.dialogs.unexpected, 0);
}

// Follows Modified and the enabled state of Button4 and Button3 through typing, both runs, saving,
// New answered both ways and Open; each step's label is passed to QVERIFY2 so a failure names the
// step.
void TestForm1::stateAcrossCommands()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    Harness h;
    TForm1& f = *h.form;
    struct Expect {
        bool modified, encrypt, decrypt;
    };
    const auto check = [&](Expect e, const char* step) {
        QVERIFY2(f.Modified() == e.modified, step);
        QVERIFY2(Button(f, "Button4")->isEnabled() == e.encrypt, step);
        QVERIFY2(Button(f, "Button3")->isEnabled() == e.decrypt, step);
    };
    check({false, false, false}, "start");
    h.type(QStringLiteral("hola"));
    // Typing enables enciphering but not deciphering.
    check({true, true, false}, "typed");
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 1"));
    h.click(Button(f, "Button4"));
    check({true, true, true}, "enciphered: the written lines enable it again");
    h.click(Button(f, "Button3"));
    // After deciphering, Button3 is disabled again while Button4 stays on.
    check({true, true, false}, "deciphered");
    h.dialogs.files = {path};
    h.click(Button(f, "Button1"));
    // Saving leaves Modified set.
    check({true, true, true}, "saved: Modified stays");

    // New answered No clears, keeps Modified and the panel.
    h.dialogs.answers = {sigilo::ui::MsgAnswer::No};
    h.ctrl(Qt::Key_N);
    QCOMPARE(h.text(), QString());
    check({true, true, true}, "new, no");
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 1"));

    // Enciphering an empty document changes nothing and so leaves Button4 off.
    h.click(Button(f, "Button4"));
    // Button3 stays enabled through the empty run, unlike Button4.
    check({true, false, true}, "empty run");

    // New answered Yes with a save clears Modified.
    h.dialogs.answers = {sigilo::ui::MsgAnswer::Yes};
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_N);
    // The buttons remain enabled here though the document is empty.
    check({false, true, true}, "new, yes, saved");

    // Open of a file with other text sets Modified.
    QVERIFY(WriteBytes(path, "uno\ndos\n"));
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_A);
    check({true, true, true}, "opened");
    // The trailing break of "uno\ndos\n" adds no line, so the panel counts 2.
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 2"));
    QCOMPARE(h.text(), QStringLiteral("uno\ndos\n"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestForm1::progressLabels_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("1") << 1 << QStringList{"0 %"};
    QTest::newRow("3") << 3 << QStringList{"0 %", "33 %", "67 %"};
    QTest::newRow("4") << 4 << QStringList{"0 %", "25 %", "50 %", "75 %"};
    QTest::newRow("8") << 8 << QStringList{"0 %", "12 %", "25 %", "38 %", "50 %", "62 %", "75 %", "88 %"};
}

// Sets the text directly rather than typing it, watches every paint while Button4 and then Button3
// run, and expects the same percentages and the right Label1 message for each direction, then the
// original text back.
void TestForm1::progressLabels()
{
    QFETCH(int, lines);
    QFETCH(QStringList, shown);
    Harness h;
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text.append(QStringLiteral("linea %1").arg(i));
    h.memo()->setPlainText(text.join(u'\n') + u'\n'); // the final break adds no line
    LabelWatcher watcher;
    qApp->installEventFilter(&watcher);
    h.click(Button(*h.form, "Button4"));
    // The watcher records only changes, so repaints during the run do not add entries.
    QCOMPARE(watcher.seen, shown);
    QCOMPARE(watcher.label1, QStringLiteral("Sigilo está encriptando el texto. Espere por favor..."));
    watcher.seen.clear();
    h.click(Button(*h.form, "Button3"));
    qApp->removeEventFilter(&watcher);
    QCOMPARE(watcher.seen, shown);
    QCOMPARE(watcher.label1, QStringLiteral("Sigilo está desencriptando el texto. Espere..."));
    // The round trip keeps the final line break too.
    QCOMPARE(h.text(), text.join(u'\n') + u'\n');
    QVERIFY(!h.form->findChild<sigilo::ui::TForm2*>()); // freed after each run
}

void TestForm1::emptyDocumentRun()
{
    // The progress window is shown and closed; no line moves the bar or the label.
    class RunWatcher final : public QObject {
    public:
        int shown = 0;
        int hidden = 0;
        // Stays -1 unless a hide of TForm2 is seen.
        int barAtHide = -1;
        QString labelAtHide;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* form2 = qobject_cast<sigilo::ui::TForm2*>(o);
            if (form2 && e->type() == QEvent::Show)
                ++shown;
            if (form2 && e->type() == QEvent::Hide) {
                ++hidden;
                barAtHide = form2->ProgressBar1->value();
                labelAtHide = form2->Label2->text();
            }
            return false;
        }
    };
    Harness h;
    RunWatcher watcher;
    qApp->installEventFilter(&watcher);
    h.ctrl(Qt::Key_D); // the menu item works while Button3 is disabled
    qApp->removeEventFilter(&watcher);
    QCOMPARE(watcher.shown, 1);
    QCOMPARE(watcher.hidden, 1);
    QCOMPARE(watcher.barAtHide, 0);
    // At hide the label still reads "0%" with no space, unlike the per-line "0 %" that
    // progressLabels expects.
    QCOMPARE(watcher.labelAtHide, QStringLiteral("0%"));
    // After the run on an empty document, Modified stays false, Button4 is on and Button3 remains
    // off.
    QVERIFY(!h.form->Modified());
    QVERIFY(Button(*h.form, "Button4")->isEnabled());
    QVERIFY(!Button(*h.form, "Button3")->isEnabled());
}

// A two-line document with a selection from 3 to 9 is enciphered; the selection's anchor and
// position must survive the run, and Ctrl+Z afterwards must leave the enciphered text as it is.
void TestForm1::runKeepsCursorAndCannotBeUndone()
{
    Harness h;
    h.typeLines({QStringLiteral("primera linea"), QStringLiteral("segunda linea")});
    QTextCursor c = h.memo()->textCursor();
    c.setPosition(3);
    c.setPosition(9, QTextCursor::KeepAnchor);
    h.memo()->setTextCursor(c);
    const QString plain = h.text();
    h.ctrl(Qt::Key_E);
    QVERIFY(h.text() != plain);
    QCOMPARE(h.memo()->textCursor().anchor(), 3);
    QCOMPARE(h.memo()->textCursor().position(), 9);
    const QString enciphered = h.text();
    h.ctrl(Qt::Key_Z);
    QCOMPARE(h.text(), enciphered);
}

// With the focus in the editor, the window's Ctrl shortcuts must act instead of the editor's own
// bindings for the same keys.
void TestForm1::shortcutsWhileTyping()
{
    Harness h;
    h.type(QStringLiteral("abc"));
    QCOMPARE(QApplication::focusWidget(), h.memo());
    h.ctrl(Qt::Key_Z);
    // A single Ctrl+Z removes all of "abc".
    QCOMPARE(h.text(), QString());
    // Ctrl+A opens the Open dialog instead of selecting all.
    h.dialogs.answers = {sigilo::ui::MsgAnswer::No}; // the text is changed: asked first
    // The open dialog gets no file back, so nothing is opened after the save question is declined.
    h.dialogs.files = {std::nullopt};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open"}));
    // No selection shows that Ctrl+A did not select all.
    QVERIFY(!h.memo()->textCursor().hasSelection());
    // Ctrl+F is the font dialog, not a find bar.
    h.dialogs.fonts = {std::nullopt};
    h.ctrl(Qt::Key_F);
    QCOMPARE(h.dialogs.Kinds().last(), QStringLiteral("font"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

// Types "uno", moves Home and End, types " dos", then undoes three times: the first undo gives
// some other text, the second brings back "uno dos", the third returns to the first result, so
// undo only toggles between two states.
void TestForm1::undoIsOneStep()
{
    Harness h;
    h.type(QStringLiteral("uno"));
    QTest::keyClick(h.memo(), Qt::Key_Home);
    QTest::keyClick(h.memo(), Qt::Key_End);
    h.type(QStringLiteral(" dos"));
    h.ctrl(Qt::Key_Z);
    const QString afterUndo = h.text();
    QVERIFY(afterUndo != QStringLiteral("uno dos"));
    h.ctrl(Qt::Key_Z);
    QCOMPARE(h.text(), QStringLiteral("uno dos")); // a second undo undoes the undo
    h.ctrl(Qt::Key_Z);
    QCOMPARE(h.text(), afterUndo);
}

void TestForm1::undoCannotBringBackWhatNewOrOpenReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abierto.txt"));
    QVERIFY(WriteBytes(path, "del archivo"));
    Harness h;
    h.type(QStringLiteral("escrito"));
    // The two No answers are used in order: the first by Open's question about the changed text,
    // the second by New's.
    h.dialogs.answers = {sigilo::ui::MsgAnswer::No, sigilo::ui::MsgAnswer::No};
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.text(), QStringLiteral("del archivo"));
    h.ctrl(Qt::Key_Z);
    // Undo after Open does not return the typed "escrito".
    QCOMPARE(h.text(), QStringLiteral("del archivo"));
    h.ctrl(Qt::Key_N);
    QCOMPARE(h.text(), QString());
    h.ctrl(Qt::Key_Z);
    // Undo after New does not return the opened text either.
    QCOMPARE(h.text(), QString());
    QCOMPARE(h.dialogs.unexpected, 0);
}

// Enter in the editor inserts a line break rather than pressing the default button, and Tab moves
// the focus away without changing the text.
void TestForm1::enterAndTabInTheEditor()
{
    Harness h;
    h.type(QStringLiteral("a"));
    h.enter();
    h.type(QStringLiteral("b"));
    QCOMPARE(h.text(), QStringLiteral("a\nb"));
    QCOMPARE(h.dialogs.calls.size(), 0); // Enter did not press Button4
    QTest::keyClick(h.memo(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != h.memo());
    QCOMPARE(h.text(), QStringLiteral("a\nb"));
}

// Shift+Return, keypad Shift+Enter and input method commits holding U+2028 or U+2029 must all end
// up as plain line breaks. Traced: "uno", break, "dos", break, then "x" break "y" twice gives
// "uno\ndos\nx\nyx\ny", five lines.
void TestForm1::lineSeparatorsBecomeLineBreaks()
{
    Harness h;
    h.type(QStringLiteral("uno"));
    QTest::keyClick(h.memo(), Qt::Key_Return, Qt::ShiftModifier);
    h.type(QStringLiteral("dos"));
    QTest::keyClick(h.memo(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    // An input method may commit either separator.
    for (const QChar sep : {QChar::LineSeparator, QChar::ParagraphSeparator}) {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("x") + sep + QStringLiteral("y"));
        QApplication::sendEvent(h.memo(), &commit);
    }
    QCOMPARE(h.text(), QStringLiteral("uno\ndos\nx\nyx\ny"));
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 5"));
    // FileBytes writes each break as CR LF and adds none after the last line.
    QCOMPARE(sigilo::ui::FileBytes(*h.memo()), std::string("uno\r\ndos\r\nx\r\nyx\r\ny"));
}

// The document holds all 256 byte values on one line, an enciphered line and a line of bytes A0 AD
// A0; after copy and paste into another window, and after cut and paste in the same one, FileBytes
// must give back the exact file bytes.
void TestForm1::copyAndPasteKeepEveryByte()
{
    // Every byte value on a line, and an enciphered line, through the real
    // clipboard from one window to another.
    std::string all;
    // Bytes 0, 10 and 13 are among them and must stay inside the one line.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string enciphered = sigilo::LineCipher().EncryptLine("hola mundo  \xaa", 0);
    std::string file;
    sigilo::DocumentWriter writer;
    writer.AddLine(all);
    writer.AddLine(enciphered);
    // Byte 0xAD is the soft hyphen that aSoftHyphenCanBeSeen checks is drawn.
    writer.AddLine("\xa0\xad\xa0");
    file = writer.Take();
    Harness from;
    from.memo()->setPlainText(sigilo::ui::TextFromFile(file));
    from.memo()->selectAll();
    QTest::keySequence(from.memo(), QKeySequence::Copy);
    Harness to;
    QTest::keySequence(to.memo(), QKeySequence::Paste);
    // Bytes are compared rather than text, so any byte whose form changes on the clipboard fails
    // here.
    QCOMPARE(sigilo::ui::FileBytes(*to.memo()), file);
    // Cut, and paste back in the same window.
    QTest::keySequence(from.memo(), QKeySequence::Cut);
    QCOMPARE(from.text(), QString());
    QTest::keySequence(from.memo(), QKeySequence::Paste);
    QCOMPARE(sigilo::ui::FileBytes(*from.memo()), file);
}

// Each row names a button and the kind of the first dialog its press must open.
void TestForm1::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("asks");
    QTest::newRow("Contraseña") << "Button6"
                                << "password";
    QTest::newRow("Guardar") << "Button1"
                             << "save";
    QTest::newRow("Abrir") << "Button2"
                           << "open";
}

void TestForm1::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(QString, asks);
    // Both the main Return key and the keypad Enter are tried, each in a fresh Harness so one
    // key's dialog record cannot satisfy the other.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        Harness h;
        QPushButton* b = Button(*h.form, button.toLatin1().constData());
        b->setFocus();
        QTest::keyClick(b, key);
        h.idle();
        // value(0) gives an empty string when no dialog was shown, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(h.dialogs.Kinds().value(0), asks);
    }
}

// Characters without a Windows-1252 byte are kept out of the editor, whether typed or dropped, and
// each refused insertion emits CharactersRefused once. Typing "a中bΩ" leaves "ab" with two signals,
// one for each of 中 and Ω.
void TestForm1::refusesCharactersWithoutAByte()
{
    Harness h;
    QSignalSpy refused(h.memo(), &sigilo::ui::EditorMemo::CharactersRefused);
    h.type(QStringLiteral("a\u4e2db\u03a9"));
    QCOMPARE(h.text(), QStringLiteral("ab"));
    QCOMPARE(refused.count(), 2);

    // Dropped text with one such character goes in not at all.
    const auto dropText = [&](const QString& text) {
        QMimeData data;
        data.setText(text);
        QWidget* target = h.memo()->viewport();
        // The drag enter and the drop are sent to the viewport at the caret's position, so the
        // drop lands where the caret is.
        const QPoint at = h.memo()->cursorRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    };
    dropText(QStringLiteral("x\U0001F600y"));
    QCOMPARE(h.text(), QStringLiteral("ab"));
    // The drop with U+1F600 is refused whole, "x" and "y" included, with one more signal.
    QCOMPARE(refused.count(), 3);
    dropText(QStringLiteral("\u2400\u20ac\r\nz"));
    QVERIFY(h.text().contains(QStringLiteral("\u2400\u20ac\nz")));
    // U+2400, the euro sign and CR LF are all accepted, CR LF as a single break, so the count
    // stays at 3.
    QCOMPARE(refused.count(), 3);
}

// Each row gives a character drawn with no width and whether every changed pixel belongs to the
// mark.
void TestForm1::aSoftHyphenCanBeSeen_data()
{
    QTest::addColumn<QChar>("unseen");
    QTest::addColumn<bool>("alone"); // nothing but the mark changes
    QTest::newRow("byte 0xAD, U+00AD") << QChar(0x00AD) << true;
    // Qt pulls the letter after it a pixel back: only under the baseline is
    // the mark alone.
    QTest::newRow("U+FFFC in a UTF-8 document") << QChar(QChar::ObjectReplacementCharacter) << false;
}

void TestForm1::aSoftHyphenCanBeSeen()
{
    // Byte 0xAD is U+00AD, which fonts draw with no width, and Qt lays out
    // U+FFFC as an object with none: a mark shows each, under the baseline,
    // where it stands between the letters.
    QFETCH(QChar, unseen);
    QFETCH(bool, alone);
    Harness h;
    // A zero cursor width keeps the caret out of the grabs, so the images differ only by what the
    // text draws.
    h.memo()->setCursorWidth(0);
    const auto drawn = [&](const QString& text) {
        h.memo()->setPlainText(text);
        h.memo()->viewport()->repaint();
        return h.memo()->viewport()->grab().toImage();
    };
    const QImage plain = drawn(QStringLiteral("ab"));
    // Drawing the same text twice must give the same image, or a difference below would prove
    // nothing.
    QCOMPARE(drawn(QStringLiteral("ab")), plain);
    const QImage marked = drawn(QStringLiteral("a") + unseen + QStringLiteral("b"));
    // The pixel loop below needs both images the same size.
    QCOMPARE(marked.size(), plain.size());

    // Where the hyphen stands: after "a", on the first line.
    QTextCursor at(h.memo()->document());
    at.setPosition(1);
    const QRect place = h.memo()->cursorRect(at);
    const QFontMetrics metrics(h.memo()->font());
    // The baseline is the top of the line's cursor rectangle plus the font's ascent.
    const int baseline = place.top() + metrics.ascent();
    // The mark may reach one hyphen's advance plus 2 pixels to either side of the place after "a".
    const int reach = metrics.horizontalAdvance(u'-') + 2;
    // The grab is in device pixels; dividing by the ratio maps them to the logical coordinates of
    // cursorRect, so with a ratio of 2 the pixel (40, 30) counts as (20, 15).
    const qreal ratio = marked.devicePixelRatio();
    QRect changed;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (marked.pixel(x, y) != plain.pixel(x, y) && (alone || qRound(y / ratio) > baseline))
                changed |= QRect(qRound(x / ratio), qRound(y / ratio), 1, 1);
    QVERIFY2(!changed.isEmpty(), "no mark drawn");
    const auto where = QStringLiteral("mark at %1,%2 %3x%4; the hyphen at x %5, baseline %6, line bottom %7")
                           .arg(changed.x())
                           .arg(changed.y())
                           .arg(changed.width())
                           .arg(changed.height())
                           .arg(place.x())
                           .arg(baseline)
                           .arg(place.bottom());
    // The mark must lie wholly under the baseline and end no lower than one pixel past the line's
    // bottom.
    QVERIFY2(changed.top() > baseline && changed.bottom() <= place.bottom() + 1, qPrintable(where));
    QVERIFY2(changed.left() >= place.x() - reach && changed.right() <= place.x() + reach, qPrintable(where));
}

// Each row gives how the text goes in, the text, and how the tooltip names the refused character:
// the character in guillemets and its code point in at least four hex digits.
void TestForm1::aRefusalNamesTheCharacter_data()
{
    QTest::addColumn<QString>("how"); // typed, pasted
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("typed") << "typed" << QStringLiteral("\u0101") << QStringLiteral("«\u0101» (U+0101)");
    QTest::newRow("pasted, the first of two")
        << "pasted" << QStringLiteral("ok \u4e2d \u03a9") << QStringLiteral("«\u4e2d» (U+4E2D)");
    QTest::newRow("pasted, beyond 16 bits")
        << "pasted" << QStringLiteral("a\U0001F600") << QStringLiteral("«\U0001F600» (U+1F600)");
}

// After typing "x", the row's text is typed or pasted with Ctrl+V; nothing of it may go in, and a
// tooltip must name the refused character.
void TestForm1::aRefusalNamesTheCharacter()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, named);
    Harness h;
    h.type(QStringLiteral("x"));
    if (how == QLatin1String("typed")) {
        h.type(text);
    } else {
        QApplication::clipboard()->setText(text);
        h.ctrl(Qt::Key_V);
    }
    QCOMPARE(h.text(), QStringLiteral("x"));
    // QTRY_VERIFY keeps waiting until the tooltip has appeared.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Sigilo solo admite caracteres de Windows-1252 y %1 no lo es: no se ha "
                                              "insertado el texto")
                                   .arg(named));
    // Hiding the tooltip keeps it from carrying over into the next row.
    QToolTip::hideText();
}

// With a six-digit line count in the panel, the window is asked to shrink to 200 by 150; it must
// stay wider than 200, and every button and status panel must be fully visible and wide enough for
// its text.
void TestForm1::theSmallestWindowShowsEveryButtonAndPanel()
{
    Harness h;
    // A count of six digits in the line panel.
    sigilo::ui::SetEditorText(*h.memo(), QString(123456, u'\n') + u'x');
    h.idle();
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 123457"));
    h.form->resize(200, 150);
    h.idle();
    QVERIFY(h.form->width() > 200);
    for (const char* name : {"Button4", "Button3", "Button6", "Button1", "Button2"}) {
        QPushButton* b = Button(*h.form, name);
        // A visible region equal to the button's own rectangle means no part is clipped by the
        // window's edge or by another widget.
        QVERIFY2(b->visibleRegion() == QRegion(b->rect()), name);
    }
    QList<QLabel*> panels = {Panel(*h.form, 0), Panel(*h.form, 1), Panel(*h.form, 2),
                             Part<QLabel>(*h.form, "EncodingPanel")};
    for (QLabel* panel : panels) {
        QVERIFY2(panel->visibleRegion() == QRegion(panel->rect()), qPrintable(panel->text()));
        // The contents rectangle must be at least as wide as the text's advance, so the whole text
        // fits.
        QVERIFY2(panel->contentsRect().width() >= panel->fontMetrics().horizontalAdvance(panel->text()),
                 qPrintable(panel->text()));
    }
}

SIGILO_UI_TEST(TestForm1, "tst_form1");
#include "tst_form1.moc"
