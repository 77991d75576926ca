// Document commands: New, Open, Save and closing, their questions and failures.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"
#include "ui/dialogs/QtDialogs.h"

#include "ui/Translations.h"
#include "ui/dialogs/FileIcons.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFont>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using sigilo::ui::MsgAnswer;
using sigilo::ui::MsgButtons;
using sigilo::ui::MsgIcon;

namespace {

// Each question must match the window's text word for word; askToSave and the close and drop tests
// compare the first box's text against one of these three.
const QString kNewQuestion = QStringLiteral(
    "¿Quiere guardar el documento actual antes de crear uno nuevo? El actual se perderá si no se ha guardado");
const QString kOpenQuestion = QStringLiteral(
    "¿Quiere guardar el documento actual antes de abrir otro? El actual se perderá si no se ha guardado");
const QString kCloseQuestion =
    QStringLiteral("¿Quiere guardar el documento actual antes de cerrar? El actual se perderá si no se ha guardado");

// Converts the prefix from UTF-8 so the accented Spanish texts compare correctly against the
// QString.
bool StartsWith(const QString& text, const char* prefix) { return text.startsWith(QString::fromUtf8(prefix)); }

} // namespace

// Each slot builds its own window or dialog, so one slot's state does not reach the next. Slots
// with a _data partner run once per row. The fake dialogs inside Harness are fed queues of
// answers, files, fonts and colours, and record each call, which the checks then read.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void askToSave_data();
    void askToSave();
    void openErrors_data();
    void openErrors();
    void saveErrors_data();
    void saveErrors();
    void failedSaveKeepsTheOldFile();
    void openingTheSameTextChangesNothing();
    void loneLineFeedsAreSavedAsCrLf();
    void dialogsRememberTheLastFile();
    void fontChangesOnlyTheFont();
    void theFontDialogOffersSixteenColours();
    void fileDialogIconsNeverReadTheFile();
    void fileDialogIconsAreNeverNull();
    void typingAPathIntoTheFileDialogNeverOpensIt();
    void exitMenuItemAsksLikeTheCloseBox();
    void questionsWaitForAnAnswer_data();
    void questionsWaitForAnAnswer();
    void escapeInTheNewQuestionKeepsTheText();
    void fontBoxKeysFromAnyField_data();
    void fontBoxKeysFromAnyField();
    void aFileNamedAtStartOpensAsOpenDoes();
    void qtsOwnTextsAreSpanish();
    void loggingOutAsksLikeClosing();
    void aDroppedFileOpensAndDroppedTextIsInserted();

private:
    // One temporary folder serves every slot and row of the class, so files left by one row are
    // still there in the next. Rows that depend on a file being absent remove it first.
    QTemporaryDir dir_;
};

// The "asked" column is the expected order of dialog kinds: "box" is a message box, "save" and
// "open" are the file dialogs, and "message" is the note shown after a load or save succeeds.
// "textAfter" picks the editor text expected at the end.
void TestCommands::askToSave_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("answer"); // yes, no
    QTest::addColumn<QString>("save");   // ok, cancel, fail
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("textAfter"); // kept, cleared, opened
    QTest::addColumn<bool>("modifiedAfter");
    QTest::addColumn<bool>("stillOpen");

    // Answering Yes runs the save first. A chosen file gives box, save, message. A cancelled save
    // dialog stops after save. A failed save adds an error box, and the command stops there.
    const QStringList yesOk{"box", "save", "message"};
    const QStringList yesCancel{"box", "save"};
    const QStringList yesFail{"box", "save", "box"};
    QTest::newRow("new yes saved") << "new" << true << "yes"
                                   << "ok" << yesOk << "cleared" << false << true;
    QTest::newRow("new yes cancelled") << "new" << true << "yes"
                                       << "cancel" << yesCancel << "kept" << true << true;
    QTest::newRow("new yes failed") << "new" << true << "yes"
                                    << "fail" << yesFail << "kept" << true << true;
    QTest::newRow("new no") << "new" << true << "no"
                            << "" << QStringList{"box"} << "cleared" << true << true;
    // New asks even on an unmodified document, while the "unchanged" rows for Open and Close
    // expect no box at all.
    QTest::newRow("new unchanged asks") << "new" << false << "no"
                                        << "" << QStringList{"box"} << "cleared" << false << true;
    // Open after a save has two dialogs and two notes: question, save dialog, saved note, open
    // dialog, loaded note.
    QTest::newRow("open yes saved") << "open" << true << "yes"
                                    << "ok" << QStringList{"box", "save", "message", "open", "message"} << "opened"
                                    << true << true;
    QTest::newRow("open yes cancelled") << "open" << true << "yes"
                                        << "cancel" << yesCancel << "kept" << true << true;
    QTest::newRow("open yes failed") << "open" << true << "yes"
                                     << "fail" << yesFail << "kept" << true << true;
    QTest::newRow("open no") << "open" << true << "no"
                             << "" << QStringList{"box", "open", "message"} << "opened" << true << true;
    QTest::newRow("open unchanged") << "open" << false << ""
                                    << "" << QStringList{"open", "message"} << "opened" << true << true;
    QTest::newRow("close yes saved") << "close" << true << "yes"
                                     << "ok" << yesOk << "kept" << true << false;
    QTest::newRow("close yes cancelled") << "close" << true << "yes"
                                         << "cancel" << yesCancel << "kept" << true << true;
    QTest::newRow("close yes failed") << "close" << true << "yes"
                                      << "fail" << yesFail << "kept" << true << true;
    QTest::newRow("close no") << "close" << true << "no"
                              << "" << QStringList{"box"} << "kept" << true << false;
    // An unmodified window closes with no dialog of any kind.
    QTest::newRow("close unchanged") << "close" << false << ""
                                     << "" << QStringList{} << "kept" << false << false;
}

void TestCommands::askToSave()
{
    QFETCH(QString, command);
    QFETCH(bool, modified);
    QFETCH(QString, answer);
    QFETCH(QString, save);
    QFETCH(QStringList, asked);
    QFETCH(QString, textAfter);
    QFETCH(bool, modifiedAfter);
    QFETCH(bool, stillOpen);

    const QString saved = dir_.filePath(QStringLiteral("guardado.txt"));
    const QString other = dir_.filePath(QStringLiteral("otro.txt"));
    // A regular file; a save path beneath it, as blocker/dentro.txt, cannot be created because one
    // part of the path is not a folder, which is how the "fail" rows make the save fail.
    const QString blocker = dir_.filePath(QStringLiteral("soy-un-archivo"));
    QVERIFY(WriteBytes(other, "otro texto"));
    QVERIFY(WriteBytes(blocker, "x"));
    // Rows share dir_, so a file saved by an earlier row is removed; otherwise the ReadBytes check
    // could pass on old content.
    QFile::remove(saved);

    Harness h;
    if (modified)
        h.type(QStringLiteral("mi texto"));
    const QString before = h.text();
    // Rows with an empty answer queue none, because no question box is expected for them.
    if (!answer.isEmpty())
        h.dialogs.answers = {answer == QLatin1String("yes") ? MsgAnswer::Yes : MsgAnswer::No};
    // The queue is consumed in call order. The save dialog comes before Open's own dialog, so
    // "open yes saved" takes saved first and then other.
    if (save == QLatin1String("ok"))
        h.dialogs.files.append(saved);
    else if (save == QLatin1String("cancel"))
        h.dialogs.files.append(std::nullopt);
    else if (save == QLatin1String("fail"))
        h.dialogs.files.append(blocker + QStringLiteral("/dentro.txt"));
    if (command == QLatin1String("open"))
        h.dialogs.files.append(other);

    // Ctrl+N runs New and Ctrl+A runs Open. Close goes through the window's own close(), as the
    // close box would.
    if (command == QLatin1String("new"))
        h.ctrl(Qt::Key_N);
    else if (command == QLatin1String("open"))
        h.ctrl(Qt::Key_A);
    else
        h.form->close();

    QCOMPARE(h.dialogs.Kinds(), asked);
    QCOMPARE(h.dialogs.unexpected, 0);
    // The question's caption, text, icon and buttons are checked only when the first recorded call
    // is a box.
    if (!asked.isEmpty() && asked.first() == QLatin1String("box")) {
        const auto& q = h.dialogs.calls.first();
        QCOMPARE(q.caption, QStringLiteral("Sigilo Confirmación"));
        QCOMPARE(q.text, command == QLatin1String("new")    ? kNewQuestion
                         : command == QLatin1String("open") ? kOpenQuestion
                                                            : kCloseQuestion);
        QCOMPARE(q.icon, MsgIcon::Warning);
        QCOMPARE(q.buttons, MsgButtons::YesNo);
    }
    if (save == QLatin1String("fail")) {
        QCOMPARE(h.dialogs.calls.last().caption, QStringLiteral("Sigilo ERROR al guardar"));
        QCOMPARE(h.dialogs.calls.last().icon, MsgIcon::Error);
    }
    if (save == QLatin1String("ok"))
        QCOMPARE(ReadBytes(saved), QByteArray("mi texto"));
    // Maps the row's word to the text expected: "kept" is the text before the command, "cleared"
    // is empty, and "opened" is the content written to other.
    const QString expected = textAfter == QLatin1String("kept")      ? before
                             : textAfter == QLatin1String("cleared") ? QString()
                                                                     : QStringLiteral("otro texto");
    QCOMPARE(h.text(), expected);
    QCOMPARE(h.form->Modified(), modifiedAfter);
    // An invisible window means the close went through; every row that stops at the question or
    // the save expects it still shown.
    QCOMPARE(h.form->isVisible(), stillOpen);
}

// Each reason is a fragment of the system's explanation that the error box carries on a line of
// its own. "missing" expects the Spanish wording of the not-found error.
void TestCommands::openErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << dir_.filePath(QStringLiteral("no-existe.txt")) << "No existe el archivo o la carpeta";
    QTest::newRow("folder") << dir_.path() << "carpeta";
    QTest::newRow("too large") << dir_.filePath(QStringLiteral("enorme.txt")) << "demasiado grande";
    QTest::newRow("named pipe") << dir_.filePath(QStringLiteral("tuberia")) << "no es un archivo normal";
}

void TestCommands::openErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(!reason.isEmpty()); // every row names the cause it expects
    // 300 << 20 is 314,572,800 bytes, which makes a file the window must refuse as too large.
    if (path.endsWith(QLatin1String("enorme.txt"))) {
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64{300} << 20)); // sparse: costs no disk
    }
    // Nobody writes to it: opening it for reading would wait for ever.
    if (path.endsWith(QLatin1String("tuberia")))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    Harness h;
    h.memo()->setPlainText(QStringLiteral("lo que habia"));
    // Button4's state before the attempt is kept, so a failed open can be checked to leave it
    // exactly as it was.
    const bool encryptBefore = Button(*h.form, "Button4")->isEnabled();
    // The text set just before counts as a change, so a save question comes first; answering No
    // lets the open dialog follow, which gives the expected box, open, box.
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {path};
    // Clicking Button2 must lead to the same box, open, box sequence as Open.
    h.click(Button(*h.form, "Button2"));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "box"}));
    const auto& box = h.dialogs.calls.last();
    QCOMPARE(box.caption, QStringLiteral("Sigilo ERROR al abrir"));
    QVERIFY2(StartsWith(box.text, "Sigilo: Hubo un error... No se ha podido cargar"), qPrintable(box.text));
    QVERIFY(box.text.contains(u'\n')); // the system's reason follows
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QCOMPARE(box.icon, MsgIcon::Error);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(h.text(), QStringLiteral("lo que habia"));
    QCOMPARE(Button(*h.form, "Button4")->isEnabled(), encryptBefore);
    // Button3 stays disabled after a failed open, while successful opens in other slots enable it.
    QVERIFY(!Button(*h.form, "Button3")->isEnabled());
    // Removes the 300 MiB file so the rows and slots that follow do not find it in dir_.
    QFile::remove(dir_.filePath(QStringLiteral("enorme.txt")));
}

// Each path fails for a different reason. /proc accepts no new files, "archivo" is a file used as
// a folder, "carpeta" is a folder used as a file name, and "no" does not exist.
void TestCommands::saveErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // the cause, in Spanish where it is a common one
    QTest::newRow("in /proc, where no file can be made")
        << QStringLiteral("/proc/sigilo-prueba.txt") << "No existe el archivo o la carpeta";
    QTest::newRow("folder that is a file")
        << dir_.filePath(QStringLiteral("archivo/dentro.txt")) << "No es una carpeta";
    QTest::newRow("onto a folder") << dir_.filePath(QStringLiteral("carpeta")) << "es una carpeta";
    QTest::newRow("missing folder") << dir_.filePath(QStringLiteral("no/existe.txt"))
                                    << "No existe el archivo o la carpeta";
}

void TestCommands::saveErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(!reason.isEmpty()); // every row names the cause it expects
    // Creates the file and folder that two of the rows need. The listing is taken after both
    // exist, so the later comparison catches only what the failed save itself left behind.
    QVERIFY(WriteBytes(dir_.filePath(QStringLiteral("archivo")), "x"));
    QDir(dir_.path()).mkpath(QStringLiteral("carpeta"));
    const QStringList entries = Entries(dir_.path());

    Harness h;
    h.type(QStringLiteral("texto"));
    h.dialogs.files = {path};
    h.click(Button(*h.form, "Button1"));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    const auto& box = h.dialogs.calls.last();
    QCOMPARE(box.caption, QStringLiteral("Sigilo ERROR al guardar"));
    QVERIFY2(StartsWith(box.text, "Sigilo: Hubo un error... No se ha podido guardar\n"), qPrintable(box.text));
    // The fixed start "Sigilo: Hubo un error... No se ha podido guardar" plus the newline is 49
    // characters, so a length above 50 requires at least two characters of system reason after it.
    // A generic "Unknown error" is also rejected.
    QVERIFY2(box.text.size() > 50 && !box.text.contains(QLatin1String("Unknown error")), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QCOMPARE(box.icon, MsgIcon::Error);
    QCOMPARE(h.text(), QStringLiteral("texto"));
    QVERIFY(!Button(*h.form, "Button3")->isEnabled()); // a failed save enables nothing
    QCOMPARE(Entries(dir_.path()), entries);           // nothing left behind
    // The /proc row must not have created anything there.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/sigilo-prueba.txt")));
}

// A 5000-character text cannot be written under a 1000-byte file size limit. The save fails
// partway, and the old file must still hold its bytes with nothing new in the folder.
void TestCommands::failedSaveKeepsTheOldFile()
{
    // A file size limit holds for root too; writes past it fail with EFBIG.
    const QString path = dir_.filePath(QStringLiteral("viejo.txt"));
    QVERIFY(WriteBytes(path, "el contenido de antes"));
    const QStringList entries = Entries(dir_.path());

    Harness h;
    h.memo()->setPlainText(QString(5000, u'x'));
    h.dialogs.files = {path};
    struct rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it
    // makes the write fail with an error, so the window can report it.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so setting it back later stays within the unchanged hard
    // limit.
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the signal are restored right after the click, before any check, so a failing
    // check that returns early cannot leave the process limited.
    h.click(Button(*h.form, "Button1"));
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "box"}));
    QVERIFY2(h.dialogs.calls.last().text.contains(u'\n'), qPrintable(h.dialogs.calls.last().text));
    QVERIFY(!h.dialogs.calls.last().text.contains(QLatin1String("Unknown error")));
    // The target still holds its old content and the listing is unchanged, so the failed write
    // neither truncated the file nor left another one.
    QCOMPARE(ReadBytes(path), QByteArray("el contenido de antes"));
    QCOMPARE(Entries(dir_.path()), entries);
    QCOMPARE(h.text(), QString(5000, u'x'));
}

// An empty file opened on a fresh, empty window must not emit textChanged or mark the document
// modified, yet it still shows the loaded note and enables Button3 and Button4.
void TestCommands::openingTheSameTextChangesNothing()
{
    // A fresh window and an empty file: nothing changes, not even the panel.
    const QString empty = dir_.filePath(QStringLiteral("vacio.txt"));
    QVERIFY(WriteBytes(empty, ""));
    Harness h;
    QSignalSpy changes(h.memo(), &QPlainTextEdit::textChanged);
    h.dialogs.files = {empty};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "message"}));
    QCOMPARE(h.dialogs.calls.last().text, QStringLiteral("Sigilo: Mensaje Cargado"));
    QCOMPARE(changes.count(), 0);
    QVERIFY(!h.form->Modified());
    QCOMPARE(h.panel(2), QStringLiteral("Número de lineas 0"));
    QVERIFY(Button(*h.form, "Button3")->isEnabled());
    QVERIFY(Button(*h.form, "Button4")->isEnabled());

    // The same file twice: the second Open leaves the editor alone, undo included.
    const QString path = dir_.filePath(QStringLiteral("igual.txt"));
    // The closing CRLF is read as a single line break, which is why the undo below returns
    // "uno\ndos\n".
    QVERIFY(WriteBytes(path, "uno\ndos\r\n"));
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_A);
    // The first load of this file is one change to the editor.
    QCOMPARE(changes.count(), 1);
    h.type(QStringLiteral("tres"));
    const QString typed = h.text();
    // Ctrl+Z takes back the typed "tres" and returns to the loaded text.
    h.ctrl(Qt::Key_Z);
    QCOMPARE(h.text(), QStringLiteral("uno\ndos\n"));
    const auto before = changes.count();
    // The editor counts as modified here, so the save question comes first and is answered No.
    // Loading the same text again must emit no textChanged.
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_A);
    QCOMPARE(changes.count(), before);
    // Ctrl+Z returns to the typed text, so the editor's history from before the second Open is
    // still there.
    h.ctrl(Qt::Key_Z); // the undo history is the editor's own still
    QCOMPARE(h.text(), typed);
    QCOMPARE(h.dialogs.unexpected, 0);
}

// The input has LF, LF, then a lone CR. Loaded, the lone CR becomes a third line break, which
// gives "a\nb\n\nc" and four lines. Saved, every break is written as CR LF, which gives
// "a\r\nb\r\n\r\nc".
void TestCommands::loneLineFeedsAreSavedAsCrLf()
{
    const QString in = dir_.filePath(QStringLiteral("unix.txt"));
    const QString out = dir_.filePath(QStringLiteral("dos.txt"));
    QVERIFY(WriteBytes(in, "a\nb\n\rc"));
    Harness h;
    // The first file answers Open's dialog and the second answers Save's, reached with Ctrl+G.
    h.dialogs.files = {in, out};
    h.ctrl(Qt::Key_A);
    QCOMPARE(h.text(), QStringLiteral("a\nb\n\nc"));
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 4"));
    h.ctrl(Qt::Key_G);
    QCOMPARE(ReadBytes(out), QByteArray("a\r\nb\r\n\r\nc"));
}

// The first Save picks path, the second Save is cancelled, and the third queued path answers Open.
void TestCommands::dialogsRememberTheLastFile()
{
    const QString path = dir_.filePath(QStringLiteral("recuerdo.txt"));
    Harness h;
    h.dialogs.files = {path, std::nullopt, path};
    h.ctrl(Qt::Key_G);
    h.ctrl(Qt::Key_G); // cancelled: changes nothing
    // A cancelled Save still records the state it was opened with; it does not add any other. The
    // second state already holds the first Save's file.
    QCOMPARE(h.dialogs.fileStates.size(), 2);
    QCOMPARE(h.dialogs.fileStates[1].fileName, path);
    QCOMPARE(h.dialogs.fileStates[1].defaultSuffix, QStringLiteral("txt"));
    QCOMPARE(h.dialogs.fileStates[1].filters,
             (QStringList{"Texto (*.txt)", "Documento protegido (*.age)", "Todos (*)"}));
    h.ctrl(Qt::Key_A);
    // Open's dialog does not take Save's last file name, though it offers the same three filters.
    QCOMPARE(h.dialogs.fileStates[2].fileName, QString()); // the Open dialog keeps its own
    QCOMPARE(h.dialogs.fileStates[2].filters,
             (QStringList{"Texto (*.txt)", "Documento protegido (*.age)", "Todos (*)"}));
}

// SessionEnding returns whether the session may end. When it cannot ask, an unsaved text blocks
// the end. A cancelled save dialog blocks it too, while an unmodified text or an answered question
// lets it end.
void TestCommands::loggingOutAsksLikeClosing()
{
    const QString path = dir_.filePath(QStringLiteral("sesion.txt"));
    struct Case {
        bool modified, mayAsk;
        std::optional<QString> save; // answered Yes and saved here; nullopt: answered No
        bool cancelSave;
        bool mayEnd;
        QStringList asked;
    };
    const Case cases[] = {
        {false, true, std::nullopt, false, true, {}},
        {true, true, path, false, true, {"box", "save", "message"}},
        {true, true, std::nullopt, false, true, {"box"}},
        {true, true, path, true, false, {"box", "save"}}, // the save dialog cancelled
        {true, false, std::nullopt, false, false, {}},    // cannot ask: the text is not lost
    };
    for (const auto& c : cases) {
        Harness h;
        if (c.modified)
            h.type(QStringLiteral("sin guardar"));
        // Yes is queued when a save is expected or cancelled, and No otherwise. Rows that expect
        // no box never use the queued answer.
        h.dialogs.answers = {c.save || c.cancelSave ? MsgAnswer::Yes : MsgAnswer::No};
        if (c.cancelSave)
            h.dialogs.files = {std::nullopt};
        else if (c.save)
            h.dialogs.files = {*c.save};
        QCOMPARE(h.form->SessionEnding(c.mayAsk), c.mayEnd);
        QCOMPARE(h.dialogs.Kinds(), c.asked);
        if (!c.asked.isEmpty())
            QCOMPARE(h.dialogs.calls[0].text, kCloseQuestion);
        if (c.save && !c.cancelSave)
            QCOMPARE(ReadBytes(path), QByteArray("sin guardar"));
        QCOMPARE(h.text(), c.modified ? QStringLiteral("sin guardar") : QString());
    }
}

// The translations are installed on the application object, so they stay in effect for the slots
// declared after this one, which Qt Test runs later in the same process.
void TestCommands::qtsOwnTextsAreSpanish()
{
    QVERIFY(sigilo::ui::InstallSpanishTranslations(*qApp));
    // The file dialog, the editor's context menu, the message boxes' buttons.
    QFileDialog dialog;
    // Only Qt's own dialog has the widget tree with lookInLabel; a native dialog would not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    QVERIFY2(!lookIn->text().isEmpty() && lookIn->text() != QStringLiteral("Look in:"), qPrintable(lookIn->text()));
    Harness h;
    // The caller owns the menu createStandardContextMenu returns, so unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(h.memo()->createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            texts.append(a->text());
    QVERIFY(!texts.isEmpty());
    QVERIFY2(!texts.contains(QStringLiteral("&Undo")) && !texts.contains(QStringLiteral("&Paste")),
             qPrintable(texts.join(u' ')));
    QMessageBox box(QMessageBox::Warning, {}, {}, QMessageBox::Yes | QMessageBox::No);
    // "No" reads the same in both languages, so only the Yes button shows whether a translation
    // was applied. The ampersands that mark shortcut letters are removed before comparing.
    QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("No"));
    QVERIFY(box.button(QMessageBox::Yes)->text().remove(u'&') != QStringLiteral("Yes"));
}

// Opening a path passed at start follows Open's path without its file dialog: only the loaded note
// on success, and only the error box for a missing file, which leaves the editor empty.
void TestCommands::aFileNamedAtStartOpensAsOpenDoes()
{
    const QString path = dir_.filePath(QStringLiteral("al-empezar.txt"));
    QVERIFY(WriteBytes(path, "uno\r\ndos"));
    Harness h;
    h.form->OpenDocument(path);
    QCOMPARE(h.text(), QStringLiteral("uno\ndos"));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"message"}));
    QCOMPARE(h.dialogs.calls[0].text, QStringLiteral("Sigilo: Mensaje Cargado"));
    QVERIFY(Button(*h.form, "Button3")->isEnabled());

    Harness missing;
    missing.form->OpenDocument(dir_.filePath(QStringLiteral("no-esta.txt")));
    QCOMPARE(missing.dialogs.Kinds(), (QStringList{"box"}));
    QCOMPARE(missing.dialogs.calls[0].caption, QStringLiteral("Sigilo ERROR al abrir"));
    QCOMPARE(missing.text(), QString());
}

void TestCommands::aDroppedFileOpensAndDroppedTextIsInserted()
{
    const QString path = dir_.filePath(QStringLiteral("soltado.txt"));
    QVERIFY(WriteBytes(path, "desde el gestor de archivos"));
    // Sends a drag-enter and then a drop to the editor's viewport, in the order a real drag
    // delivers them.
    const auto dropOn = [](const Harness& on, QMimeData& data) {
        QWidget* target = on.memo()->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        on.idle();
    };
    // On a document not modified: opened with no question.
    {
        // A fresh window is unmodified, so the dropped file loads with only the loaded note and no
        // question.
        Harness fresh;
        QMimeData first;
        first.setUrls({QUrl::fromLocalFile(path)});
        dropOn(fresh, first);
        QCOMPARE(fresh.dialogs.Kinds(), (QStringList{"message"}));
        QCOMPARE(fresh.text(), QStringLiteral("desde el gestor de archivos"));
    }

    Harness h;
    const auto drop = [&](QMimeData& data) { dropOn(h, data); };
    QMimeData text;
    text.setText(QStringLiteral("texto soltado"));
    // Dropped text goes into the editor with no dialog at all.
    drop(text);
    QCOMPARE(h.text(), QStringLiteral("texto soltado"));
    QVERIFY(h.dialogs.calls.isEmpty());

    // A file: the modified document is asked about first, as Open does.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});
    // With both a URL and text offered, the file must win: the editor ends with the file's content
    // and not its path.
    file.setText(path); // file managers offer the name as text too
    // The dropped text made the document modified, so Open's question comes first and is answered
    // No.
    h.dialogs.answers = {MsgAnswer::No};
    drop(file);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "message"}));
    QCOMPARE(h.dialogs.calls[0].text, kOpenQuestion);
    QCOMPARE(h.text(), QStringLiteral("desde el gestor de archivos"));
}

void TestCommands::fontChangesOnlyTheFont()
{
    Harness h;
    h.type(QStringLiteral("letra"));
    QFont chosen(QStringLiteral("DejaVu Sans Mono"), 14);
    chosen.setItalic(true);
    // The first Ctrl+F takes the italic 14-point font, the second is cancelled, and the one queued
    // colour goes with the first choice.
    h.dialogs.fonts = {chosen, std::nullopt};
    h.dialogs.colors = {QColor(0x800000)};
    const QColor before = h.memo()->palette().color(QPalette::Text);
    h.ctrl(Qt::Key_F);
    QCOMPARE(h.memo()->palette().color(QPalette::Text), QColor(0x800000)); // the colour goes with it
    QVERIFY(before != QColor(0x800000));
    // The first font dialog opens on the window's starting font; its family is what the fake
    // dialog records as the call's text.
    QCOMPARE(h.dialogs.calls.first().text, QFont(QStringLiteral("MS Sans Serif"), 8).family());
    QCOMPARE(h.memo()->font().pointSize(), 14);
    QVERIFY(h.memo()->font().italic());
    QCOMPARE(h.text(), QStringLiteral("letra"));
    h.ctrl(Qt::Key_F); // opens on the last choice; cancelled keeps it
    QCOMPARE(h.dialogs.calls.last().text, chosen.family());
    QCOMPARE(h.memo()->font().pointSize(), 14);
    QCOMPARE(h.memo()->palette().color(QPalette::Text), QColor(0x800000));
}

// FileIcons must name a pipe, a .txt file and a folder without reading any of them. The icon is
// drawn too, and both calls must return without waiting on the pipe.
void TestCommands::fileDialogIconsNeverReadTheFile()
{
    // A pipe nobody writes to: reading it to guess its type would wait for ever.
    const QString fifo = dir_.filePath(QStringLiteral("tuberia-dialogo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(WriteBytes(dir_.filePath(QStringLiteral("nota.txt")), "hola"));
    const sigilo::ui::FileIcons icons;
    struct Case {
        QString path;
        QString type;
    };
    const Case cases[] = {{fifo, QStringLiteral("Archivo especial")},
                          {dir_.filePath(QStringLiteral("nota.txt")), QStringLiteral("Archivo txt")},
                          {dir_.path(), QStringLiteral("Carpeta")}};
    for (const auto& c : cases) {
        QCOMPARE(icons.type(QFileInfo(c.path)), c.type);
        (void)icons.icon(QFileInfo(c.path));
    }
    QFile::remove(fifo);

    // Whether a provider opens a file to draw it (as /proc/kmsg, which blocks
    // when read, would be): Qt's own does for a name without a known suffix.
    const QString plain = dir_.filePath(QStringLiteral("sin-extension"));
    QVERIFY(WriteBytes(plain, "hola"));
    // The watch is non-blocking, so read returns at once: -1 with no events, or a positive count
    // once the file was opened or read while the provider typed and drew it.
    const auto opens = [&plain](const QAbstractFileIconProvider& provider) {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(watch, QFile::encodeName(plain).constData(), IN_OPEN | IN_ACCESS);
        (void)provider.type(QFileInfo(plain));
        (void)provider.icon(QFileInfo(plain));
        char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        ::close(watch);
        return n > 0;
    };
    // Qt's provider does open a suffixless file, so this confirms the watch can see an open and
    // the second check is meaningful.
    QVERIFY(opens(QFileIconProvider())); // the check sees an open when there is one
    QVERIFY(!opens(icons));
}

// Checks every listed icon type, plus a folder and a file, for a non-null icon.
void TestCommands::fileDialogIconsAreNeverNull()
{
    // A null icon is scaled by the dialog's views with a warning each time.
    const sigilo::ui::FileIcons icons;
    using Type = QAbstractFileIconProvider::IconType;
    for (const Type type :
         {Type::Computer, Type::Desktop, Type::Trashcan, Type::Network, Type::Drive, Type::Folder, Type::File})
        QVERIFY2(!icons.icon(type).isNull(), qPrintable(QString::number(type)));
    QVERIFY(!icons.icon(QFileInfo(dir_.path())).isNull());
    const QString file = dir_.filePath(QStringLiteral("icono.txt"));
    QVERIFY(WriteBytes(file, "x"));
    QVERIFY(!icons.icon(QFileInfo(file)).isNull());
}

void TestCommands::typingAPathIntoTheFileDialogNeverOpensIt()
{
    // Any "null pixmap" warning during the slot fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("null pixmap")));
    // The real Abrir dialog with a path typed into it key by key, as a user
    // would type /proc/kmsg: the dialog lists, completes and draws the name,
    // and must never open the file, whose read could block.
    const QString folder = dir_.filePath(QStringLiteral("escrito"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/sin-extension");
    QVERIFY(WriteBytes(file, "hola"));
    // The watch is set before the dialog exists, so any open during listing, completion or drawing
    // is recorded.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_OPEN | IN_ACCESS) >= 0);
    const auto openedSince = [watch] {
        char events[4096];
        return ::read(watch, events, sizeof events) > 0;
    };
    // opened starts true, so the check fails if the callback never finds the dialog. typed and
    // completed likewise stay false.
    bool opened = true;
    bool typed = false;
    bool completed = false;
    // OpenFile blocks in the dialog's own event loop. A zero-delay timer fires inside that loop,
    // once the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (name && name->completer()) {
            // Each key is sent 5 ms apart, as a user typing would.
            QTest::keyClicks(name, file, Qt::NoModifier, 5);
            typed = name->text() == file;
            // The dialog's own thread looks the names up; the completion
            // offered is the file's name once it has.
            QCompleter* completer = name->completer();
            completed = QTest::qWaitFor([completer] {
                return completer->popup()->isVisible() &&
                       completer->currentCompletion() == QLatin1String("sin-extension");
            });
            // Read only after the completion shows the file's name, so the listing and the drawing
            // have both had their chance to open it.
            opened = openedSince();
        }
        if (dialog)
            dialog->reject();
    });
    sigilo::ui::QtDialogs dialogs;
    sigilo::ui::FileDialogState state;
    state.fileName = folder + QStringLiteral("/nada.txt");
    state.selectedFilter = QStringLiteral("Todos (*)"); // the file is listed
    // The callback rejects the dialog, so OpenFile returns false.
    QVERIFY(!dialogs.OpenFile(nullptr, state));
    QVERIFY(typed);
    QVERIFY(completed);
    QVERIFY(!opened);
    ::close(watch);
}

void TestCommands::theFontDialogOffersSixteenColours()
{
    // The real dialog, answered as a user would once it is up.
    QStringList names;
    // A failed QVERIFY inside the callback leaves only the callback, but the failure is still
    // recorded for the slot.
    QTimer::singleShot(0, [&names] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        auto* colors = box->findChild<QComboBox*>(QStringLiteral("FontColor"));
        QVERIFY(colors);
        for (int i = 0; i < colors->count(); ++i)
            names.append(colors->itemText(i));
        // Index 9 is "Rojo", which the check below expects as 0xFF0000.
        colors->setCurrentIndex(9); // "Rojo"
        const auto buttons = box->findChildren<QPushButton*>();
        for (QPushButton* b : buttons)
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    sigilo::ui::QtDialogs dialogs;
    QFont font(QStringLiteral("DejaVu Sans"), 11);
    QColor color = Qt::black;
    // The chosen colour comes back through color, and the 11-point size must survive untouched.
    QVERIFY(dialogs.ChooseFont(nullptr, font, color));
    QCOMPARE(names.size(), 16);
    QCOMPARE(names.first(), QStringLiteral("Negro"));
    QCOMPARE(color, QColor(0xFF0000));
    QCOMPARE(font.pointSize(), 11);
}

// The Salir2 menu item must ask the close question, and answering No still closes the window.
void TestCommands::exitMenuItemAsksLikeTheCloseBox()
{
    Harness h;
    h.type(QStringLiteral("x"));
    h.dialogs.answers = {MsgAnswer::No};
    Action(*h.form, "Salir2")->trigger();
    QCOMPARE(h.dialogs.Kinds(), QStringList{"box"});
    QCOMPARE(h.dialogs.calls.first().text, kCloseQuestion);
    QVERIFY(!h.form->isVisible());
}

// "leave" is how the user tries to get out of the box, and "answer" is how it is then answered.
// Only a reject from the program may end it without an answer.
void TestCommands::questionsWaitForAnAnswer_data()
{
    // How the user tries to leave the box, then how the box is answered.
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<MsgAnswer>("expected");
    QTest::newRow("Escape, then Return on Yes") << "escape"
                                                << "return" << MsgButtons::YesNo << MsgAnswer::Yes;
    QTest::newRow("Escape, then Return on No") << "escape"
                                               << "return" << MsgButtons::YesNoDefaultNo << MsgAnswer::No;
    QTest::newRow("close button, then No clicked") << "close"
                                                   << "no" << MsgButtons::YesNo << MsgAnswer::No;
    QTest::newRow("close button, then Yes clicked") << "close"
                                                    << "yes" << MsgButtons::YesNoDefaultNo << MsgAnswer::Yes;
    QTest::newRow("closed by the program: no answer") << "reject"
                                                      << "" << MsgButtons::YesNo << MsgAnswer::None;
}

void TestCommands::questionsWaitForAnAnswer()
{
    QFETCH(QString, leave);
    QFETCH(QString, answer);
    QFETCH(MsgButtons, buttons);
    QFETCH(MsgAnswer, expected);
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        if (leave == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (leave == QLatin1String("close"))
            box->windowHandle()->close(); // as the window's close button does
        else
            box->reject();
        // Lets the Escape or the close request take effect before checking whether the box is
        // still shown.
        QCoreApplication::processEvents();
        stayed = box->isVisible();
        if (!stayed)
            return;
        if (answer == QLatin1String("return"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::mouseClick(box->button(answer == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No),
                              Qt::LeftButton);
        // A box still open after the answer is rejected, so MessageBox returns rather than waiting
        // for ever.
        if (box->isVisible())
            box->reject();
    });
    sigilo::ui::QtDialogs dialogs;
    const MsgAnswer got =
        dialogs.MessageBox(nullptr, QStringLiteral("Sigilo Confirmación"), kNewQuestion, MsgIcon::Warning, buttons);
    // The box must have stayed up in every row except the one where the program itself rejected
    // it.
    QCOMPARE(stayed, leave != QLatin1String("reject"));
    QCOMPARE(got, expected);
}

// Uses the real window with real boxes rather than Harness. The window must be active before the
// keys typed into its editor arrive.
void TestCommands::escapeInTheNewQuestionKeepsTheText()
{
    // The window with the real boxes: Escape at New's question does not
    // clear the editor; the box left unanswered and closed stops New.
    sigilo::ui::TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Memo(form)->setFocus();
    QTest::keyClicks(Memo(form), QStringLiteral("no se pierde"));
    bool stayed = false;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stayed = box->isVisible();
        // Escape left the box shown, so it is rejected unanswered; New must then stop and keep the
        // text and the modified state.
        box->reject();
    });
    QTest::keySequence(Memo(form), QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(text, kNewQuestion);
    QVERIFY(stayed);
    QCOMPARE(sigilo::ui::ReadEditorContent(*Memo(form)).text, QStringLiteral("no se pierde"));
    QVERIFY(form.Modified());
    // Closing asks again; it is left unanswered too, so the window stays.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTest::keyClick(box, Qt::Key_Escape);
            box->reject();
        }
    });
    // close() returns false because the close event was ignored.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    form.hide();
}

// Return and keypad Enter must accept the font box and Escape must cancel it.
void TestCommands::fontBoxKeysFromAnyField_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Return accepts") << static_cast<int>(Qt::Key_Return) << true;
    QTest::newRow("Enter accepts") << static_cast<int>(Qt::Key_Enter) << true;
    QTest::newRow("Escape cancels") << static_cast<int>(Qt::Key_Escape) << false;
}

// Each pass opens a new font box and sends the key to one more focusable field. The loop ends when
// the index passes the last field.
void TestCommands::fontBoxKeysFromAnyField()
{
    QFETCH(int, key);
    QFETCH(bool, accepted);
    // Every field the user can reach in the box, one run each.
    for (int field = 0;; ++field) {
        bool found = false;
        bool closed = false;
        QString name;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            QList<QWidget*> fields;
            for (QWidget* w : box->findChildren<QWidget*>())
                if ((qobject_cast<QListView*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) ||
                     qobject_cast<QComboBox*>(w)) &&
                    w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
                    fields.append(w);
            found = field < fields.size();
            if (found) {
                // Red is picked before the key, so an accepted box returns 0xFF0000 and a
                // cancelled one leaves black.
                box->findChild<QComboBox*>(QStringLiteral("FontColor"))->setCurrentIndex(9); // "Rojo"
                QWidget* w = fields[field];
                name = QString::fromLatin1(w->metaObject()->className());
                w->setFocus();
                // The keypad Enter key carries the keypad modifier; without it, the event would
                // not match what that key sends.
                QTest::keyClick(w, static_cast<Qt::Key>(key),
                                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                QCoreApplication::processEvents();
            }
            // Records whether the key alone closed the box. A box still open is rejected so
            // ChooseFont returns.
            closed = !box->isVisible();
            if (!closed)
                qobject_cast<QDialog*>(box)->reject();
        });
        sigilo::ui::QtDialogs dialogs;
        QFont font(QStringLiteral("DejaVu Sans"), 11);
        QColor color = Qt::black;
        const bool chose = dialogs.ChooseFont(nullptr, font, color);
        if (!found) {
            // Running out of fields ends the loop; by then fields 0 to 5 at least must have been
            // tried.
            QVERIFY2(field >= 6, "the box has its lists, fields and boxes");
            break;
        }
        QVERIFY2(closed,
                 qPrintable(QStringLiteral("the box stayed open after the key in field %1 (%2)").arg(field).arg(name)));
        QCOMPARE(chose, accepted);
        QCOMPARE(color, accepted ? QColor(0xFF0000) : QColor(Qt::black));
    }
}

// Registers the class under the name given to the test program on its command line.
SIGILO_UI_TEST(TestCommands, "tst_commands");
#include "tst_commands.moc"
