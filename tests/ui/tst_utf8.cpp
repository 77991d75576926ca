// UTF-8 documents in the window: Abrir como UTF-8 and Guardar como UTF-8 by
// their keys, the encoding's panel and the hint, what a UTF-8 document lets
// in, the line cipher beside sigilo-cli --utf8, and protected UTF-8 documents
// read by age and locked.
#include "tests/support/AgeExpect.h"
#include "tests/support/LockTestUtil.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "document/FileShape.h"
#include "ui/dialogs/FindBox.h"
#include "ui/editor/BlockRows.h"

#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolTip>

using sigilo::ui::MsgAnswer;
using sigilo::ui::MsgButtons;

namespace {

// Status bar message suggesting the UTF-8 open. The tests expect it after a plain Abrir of a file
// with some multi-byte character, and expect an empty status line otherwise.
const QString kHint = QStringLiteral("Parece texto UTF-8: Archivo > Abrir como UTF-8");
// The UTF-8 byte order mark as sigilo::kUtf8Bom holds it. It is used both to build test files and
// to strip the mark in Utf8Text.
const QByteArray kBom = QByteArray::fromStdString(std::string(sigilo::kUtf8Bom));
// Start of every error box's text here. The tests append the command's verb ("cargar", "encriptar"
// or "desencriptar"), a line break and the reason.
const QString kErrorText = QStringLiteral("Sigilo: Hubo un error... No se ha podido ");

// Reads the label named EncodingPanel, which the tests expect to say "Windows-1252" or "UTF-8".
QString Encoding(const Harness& h) { return Part<QLabel>(*h.form, "EncodingPanel")->text(); }
QString StatusLine(const Harness& h) { return h.form->statusBar()->currentMessage(); }

// The scripted dialogs hand out the queued path when the open dialog appears, so it has to be set
// before the key is pressed. Ctrl+Shift+A is Abrir como UTF-8.
void OpenAsUtf8(Harness& h, const QString& path)
{
    h.dialogs.files = {path};
    h.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
}

// Ctrl+A is the plain Abrir, which reads the file as Windows-1252.
void OpenAs1252(Harness& h, const QString& path)
{
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_A);
}

// Ctrl+G is Guardar, and the queued path answers the file dialog it shows, whose title the tests
// expect to be empty.
void SaveTo(Harness& h, const QString& path)
{
    h.dialogs.files = {path};
    h.ctrl(Qt::Key_G);
}

// The editor's text for a UTF-8 file: its characters, a BOM left out, '\n'
// between lines.
QString Utf8Text(QByteArray bytes)
{
    // The BOM is dropped because the editor does not show it; the document's shape records it
    // instead, as openedAsUtf8AndSavedTheSameBytes checks. CR LF is folded to the editor's LF.
    if (bytes.startsWith(kBom))
        bytes.remove(0, kBom.size());
    return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// What a Windows-1252 save writes for a file's lines: CR LF between them.
QByteArray WithCrLf(QByteArray bytes) { return bytes.replace("\r\n", "\n").replace("\n", "\r\n"); }

// The last box shown, an error's.
const ScriptedDialogs::Call& LastBox(const Harness& h) { return h.dialogs.calls.last(); }

// No block of the editor starts with the second half of a surrogate pair.
bool NoPairParted(const Harness& h)
{
    // A low surrogate at the start of a block means the split between blocks fell between the two
    // UTF-16 units of one character.
    for (QTextBlock b = h.memo()->document()->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty() && b.text().front().isLowSurrogate())
            return false;
    return true;
}

// status stays -1 when the process timed out or did not exit normally, so a test can tell that
// apart from any exit code.
struct Run {
    int status = -1;
    QByteArray err;
};

Run SigiloCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(SIGILO_CLI), args);
    // Closing stdin at once means the tool never waits for input there.
    p.closeWriteChannel();
    // After 60 seconds the default Run is returned: status -1 and no error text.
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// The text files of the tables: UTF-8, each with what it holds.
void Utf8Files()
{
    // multiByte decides whether a plain Abrir must show the hint; the pure ASCII and empty rows
    // must not show it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("multiByte"); // some character takes more than a byte (a BOM does)
    QTest::newRow("Spanish, CR LF") << QByteArray(
                                           "El a\xc3\xb1o pasado\r\nla cig\xc3\xbc\x65\xc3\xb1\x61 volvi\xc3\xb3: "
                                           "\xc2\xbfs\xc3\xad?\r\n")
                                    << true;
    QTest::newRow("Spanish, LF") << QByteArray("El a\xc3\xb1o pasado\nla cig\xc3\xbc\x65\xc3\xb1\x61 volvi\xc3\xb3\n")
                                 << true;
    QTest::newRow("emoji") << QByteArray("hola \xf0\x9f\x98\x80 y \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\r\nfin") << true;
    QTest::newRow("a BOM, LF") << kBom + QByteArray("a\xc3\xb1o\nuno\n") << true;
    QTest::newRow("a BOM alone") << kBom << true;
    QTest::newRow("Greek and Chinese, no final break")
        << QByteArray("\xe4\xb8\xad\xe6\x96\x87 \xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac\r\n"
                      "\xce\xba\xce\xb1\xce\xb9")
        << true;
    QTest::newRow("ASCII alone") << QByteArray("plain text\r\nand tabs\there\r\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

} // namespace

class TestUtf8 : public QObject {
    Q_OBJECT
private slots:
    void openedAsUtf8AndSavedTheSameBytes_data() { Utf8Files(); }
    void openedAsUtf8AndSavedTheSameBytes();
    void openedAsWindows1252WithTheHint_data();
    void openedAsWindows1252WithTheHint();
    void theHintGoesAtTheFirstEdit();
    void notUtf8IsRefusedAndTheTextKept_data();
    void notUtf8IsRefusedAndTheTextKept();
    void savedAsUtf8FromNowOn();
    void anyCharacterIsLetIn();
    void anEmojiIsOneCharacterAcrossABlockJoin();
    void undoAfterAnOpenInWindows1252BringsNoCharacterBack();
    void enciphersAsSigiloCli_data();
    void enciphersAsSigiloCli();
    void theCipherRefusesACharacterOutsideWindows1252_data();
    void theCipherRefusesACharacterOutsideWindows1252();
    void aProtectedUtf8Document();

private:
    // One folder serves all the slots. The tests reuse file names such as en.txt and cli.txt, so
    // each test overwrites what an earlier one left.
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }
};

void TestUtf8::openedAsUtf8AndSavedTheSameBytes()
{
    QFETCH(QByteArray, bytes);
    const QString in = Path(QStringLiteral("en.txt"));
    const QString out = Path(QStringLiteral("salida.txt"));
    QVERIFY(WriteBytes(in, bytes));
    Harness h;
    // A fresh window starts as a Windows-1252 document.
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));
    OpenAsUtf8(h, in);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "message"}));
    QCOMPARE(h.dialogs.fileStates.first().title, QStringLiteral("Abrir como UTF-8"));
    QCOMPARE(h.text(), Utf8Text(bytes));
    QCOMPARE(Encoding(h), QStringLiteral("UTF-8"));
    QVERIFY(StatusLine(h).isEmpty());
    // bom follows the file: it is true only for the rows that start with the BOM.
    QCOMPARE(h.form->Shape().bom, bytes.startsWith(kBom));

    // Guardar keeps it UTF-8, the BOM and the line ends as they were.
    SaveTo(h, out);
    QCOMPARE(h.dialogs.fileStates.last().title, QString());
    // The bytes come back unchanged. The LF rows keep LF, the CR LF rows keep CR LF, a BOM stays,
    // and a final break appears only where the file had one.
    QCOMPARE(ReadBytes(out), bytes);
    QCOMPARE(Encoding(h), QStringLiteral("UTF-8"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::openedAsWindows1252WithTheHint_data()
{
    Utf8Files();
    // Two rows that fail as UTF-8. multiByte is false, so no hint is expected for them.
    QTest::newRow("not UTF-8: a byte 0xFF") << QByteArray("a\xff\x62\r\nuno\r\n") << false;
    QTest::newRow("not UTF-8: Windows-1252 text") << QByteArray("El a\xf1o pasado \x80\r\n") << false;
}

void TestUtf8::openedAsWindows1252WithTheHint()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, multiByte);
    const QString in = Path(QStringLiteral("en.txt"));
    const QString out = Path(QStringLiteral("salida.txt"));
    QVERIFY(WriteBytes(in, bytes));
    Harness h;
    OpenAs1252(h, in);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "message"}));
    // The text matches TextFromFile, the program's own Windows-1252 reading of the same bytes.
    QCOMPARE(h.text(), sigilo::ui::TextFromFile(bytes.toStdString()));
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));
    QCOMPARE(StatusLine(h), multiByte ? kHint : QString());

    // Nothing changed: saved as any file opened as Windows-1252 is.
    SaveTo(h, out);
    // A Windows-1252 save writes CR LF for every line break, whatever the file had. So the LF rows
    // change on disk and the CR LF rows do not.
    QCOMPARE(ReadBytes(out), WithCrLf(bytes));
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));

    // The hint goes with the document.
    if (multiByte) {
        h.dialogs.answers = {MsgAnswer::No};
        OpenAsUtf8(h, in);
        QCOMPARE(Encoding(h), QStringLiteral("UTF-8"));
        // Opening the same file as UTF-8 switches the panel and clears the hint.
        QVERIFY(StatusLine(h).isEmpty());
    }
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::theHintGoesAtTheFirstEdit()
{
    const QString in = Path(QStringLiteral("nota.txt"));
    QVERIFY(WriteBytes(in, "el a\xc3\xb1o\r\n"));
    Harness h;
    OpenAs1252(h, in);
    QCOMPARE(StatusLine(h), kHint);
    QVERIFY(!Panel(*h.form, 2)->isVisible()); // the hint stands in the panels' place
    // The first typed character takes the hint away and brings panel 2 back, but leaves the
    // document Windows-1252.
    h.type(QStringLiteral("x"));
    QVERIFY(StatusLine(h).isEmpty());
    QVERIFY(Panel(*h.form, 2)->isVisible());
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));
}

void TestUtf8::notUtf8IsRefusedAndTheTextKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a byte 0xFF") << QByteArray("uno\r\ndos\xff")
                                 << "no es texto UTF-8 válido: falla en el byte 9 (0xFF), línea 2, columna 4";
    // The cut sequence starts at byte 5 but at column 4, since the two-byte character before the
    // "o" fills one column.
    QTest::newRow("cut short at the end")
        << QByteArray("a\xc3\xb1o\xc3") << "no es texto UTF-8 válido: falla en el byte 5 (0xC3), línea 1, columna 4";
    // The error names the first byte of the bad sequence: byte 1 here, and byte 2, just after the
    // x, in the surrogate row.
    QTest::newRow("an overlong form") << QByteArray("\xc0\xaf")
                                      << "no es texto UTF-8 válido: falla en el byte 1 (0xC0), línea 1, columna 1";
    QTest::newRow("a surrogate") << QByteArray("x\xed\xa0\x80")
                                 << "no es texto UTF-8 válido: falla en el byte 2 (0xED), línea 1, columna 2";
    // The three BOM bytes count as bytes but not as a column. So 3 + 1 for "a" makes 0xF1 byte 5,
    // at column 2.
    QTest::newRow("Windows-1252 text after a BOM")
        << kBom + QByteArray("a\xf1o") << "no es texto UTF-8 válido: falla en el byte 5 (0xF1), línea 1, columna 2";
    // The character Sigilo shows for a zero byte would not be saved back as the same bytes, so
    // such a file is refused.
    QTest::newRow("a control picture")
        << QByteArray("a\xe2\x90\x80\x62")
        << "no se puede abrir como UTF-8: tiene «\u2400» (U+2400) en la línea 1, columna 2, el carácter con que Sigilo "
           "muestra el byte 0x00, y no lo guardaría igual";
    // The editor would break the line at that character, so the file's lines would not come back
    // as they were.
    QTest::newRow("a line separator") << QByteArray("a\r\nb\xe2\x80\xa8")
                                      << "no se puede abrir como UTF-8: tiene U+2028 en la línea 2, columna 2, que el "
                                         "editor tomaría por un salto de línea";
}

void TestUtf8::notUtf8IsRefusedAndTheTextKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString in = Path(QStringLiteral("malo.txt"));
    QVERIFY(WriteBytes(in, bytes));
    Harness h;
    // Typed text makes the document modified, so the open first asks about saving it.
    h.typeLines({QStringLiteral("lo que había"), QStringLiteral("antes")});
    const QString before = h.text();
    h.dialogs.answers = {MsgAnswer::No}; // not saved first
    OpenAsUtf8(h, in);
    // The first box is that question, answered No; then comes the open dialog, then the error box.
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "box"}));
    QCOMPARE(LastBox(h).caption, QStringLiteral("Sigilo ERROR al abrir"));
    QCOMPARE(LastBox(h).text, kErrorText + QStringLiteral("cargar\n") + reason);
    QCOMPARE(h.text(), before);
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));
    // The refused open leaves the undo history of the typed text in place.
    QVERIFY(h.memo()->document()->isUndoAvailable());

    // As Windows-1252 it opens, as ever.
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No};
    OpenAs1252(h, in);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "open", "message"}));
    QCOMPARE(h.text(), sigilo::ui::TextFromFile(bytes.toStdString()));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::savedAsUtf8FromNowOn()
{
    const QString path = Path(QStringLiteral("ahora.txt"));
    Harness h;
    h.typeLines({QStringLiteral("año €"), QStringLiteral("dos")});
    // Windows-1252 holds no emoji.
    h.type(QStringLiteral("\U0001F600"));
    // The emoji is dropped and the rest stays.
    QCOMPARE(h.text(), QStringLiteral("año €\ndos"));

    h.dialogs.files = {path};
    // Ctrl+Shift+G is Guardar como UTF-8. It asks for a path and turns the document into a UTF-8
    // one.
    h.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"save", "message"}));
    QCOMPARE(h.dialogs.fileStates.last().title, QStringLiteral("Guardar como UTF-8"));
    // The text's line break is written as CR LF, with no BOM and no break at the end.
    QCOMPARE(ReadBytes(path), QByteArray("a\xc3\xb1o \xe2\x82\xac\r\ndos"));
    QCOMPARE(Encoding(h), QStringLiteral("UTF-8"));

    // From now on it holds any character, and Guardar writes UTF-8.
    h.type(QStringLiteral(" \U0001F600"));
    // Plain Guardar, not the UTF-8 command, now writes the emoji's four bytes.
    SaveTo(h, path);
    QCOMPARE(h.dialogs.fileStates.last().title, QString());
    QCOMPARE(ReadBytes(path), QByteArray("a\xc3\xb1o \xe2\x82\xac\r\ndos \xf0\x9f\x98\x80"));

    // New is a Windows-1252 document again.
    h.dialogs.answers = {MsgAnswer::No};
    // New, with No to the save question, makes a Windows-1252 document again: the emoji is dropped
    // and the x kept.
    h.ctrl(Qt::Key_N);
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));
    h.type(QStringLiteral("\U0001F600x"));
    QCOMPARE(h.text(), QStringLiteral("x"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::anyCharacterIsLetIn()
{
    const QString path = Path(QStringLiteral("todo.txt"));
    // The file uses LF, and the save at the end keeps LF between lines.
    QVERIFY(WriteBytes(path, "uno\n"));
    Harness h;
    OpenAsUtf8(h, path);
    // Ctrl+End puts the cursor after the last character.
    QTest::keyClick(h.memo(), Qt::Key_End, Qt::ControlModifier);
    h.type(QStringLiteral("\U0001F600中Ω"));
    QCOMPARE(h.text(), QStringLiteral("uno\n\U0001F600中Ω"));
    // The emoji is one character for the cursor and for Backspace.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(h.memo(), Qt::Key_Left);
    // Two Left presses pass over the two characters after the emoji. Backspace then removes the
    // whole emoji, both of its UTF-16 units.
    QCOMPARE(sigilo::ui::LineColumnAt(*h.memo()->document(), h.memo()->textCursor().position()),
             (sigilo::ui::LineColumn{1, 2}));
    QTest::keyClick(h.memo(), Qt::Key_Backspace);
    QCOMPARE(h.text(), QStringLiteral("uno\n中Ω"));

    // Pasted and replaced text too; only what stands for no byte is refused.
    QApplication::clipboard()->setText(QStringLiteral("\U0001F44D\U0001F3FD"));
    h.ctrl(Qt::Key_V);
    QCOMPARE(h.text(), QStringLiteral("uno\n\U0001F44D\U0001F3FD中Ω"));
    // U+0001 makes the whole paste refused, not only that character, so the text stays as it was.
    QApplication::clipboard()->setText(QStringLiteral("a\u0001b"));
    h.ctrl(Qt::Key_V);
    QCOMPARE(h.text(), QStringLiteral("uno\n\U0001F44D\U0001F3FD中Ω"));
    // The refusal is shown as a tooltip, which may appear only after events are processed, hence
    // QTRY_VERIFY.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Un documento UTF-8 no admite U+0001: no se ha insertado el texto"));
    QToolTip::hideText();

    // Ctrl+R opens the replace box.
    h.ctrl(Qt::Key_R);
    auto* box = Part<sigilo::ui::FindBox>(*h.form, "FindBox");
    QVERIFY(QTest::qWaitForWindowActive(box));
    QTest::keyClicks(Part<QLineEdit>(*box, "FindText"), QStringLiteral("uno"));
    Part<QLineEdit>(*box, "ReplaceText")->setFocus();
    // The emoji is sent as the text of one key event, so both halves of the pair reach the field
    // together.
    QTest::sendKeyEvent(QTest::Click, Part<QLineEdit>(*box, "ReplaceText"), Qt::Key_unknown,
                        QStringLiteral("\U0001F600"), Qt::NoModifier);
    h.click(Part<QPushButton>(*box, "ReplaceAllButton"));
    QCOMPARE(h.text(), QStringLiteral("\U0001F600\n\U0001F44D\U0001F3FD中Ω"));
    // Escape closes the box. Waiting for the main window and then idle let focus and pending
    // events settle before the save.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.idle();

    SaveTo(h, path);
    QCOMPARE(ReadBytes(path), QStringLiteral("\U0001F600\n\U0001F44D\U0001F3FD中Ω").toUtf8());
    // Panel 2 counts two lines.
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 2"));
}

void TestUtf8::anEmojiIsOneCharacterAcrossABlockJoin()
{
    // Unit 512 of the line, where its second block would start, is the
    // second half of an emoji.
    QString line = QStringLiteral("a");
    // "a" takes 1 UTF-16 unit and the 600 emoji take 1200. Units 1 to 1200 form pairs, with high
    // halves at odd units and low halves at even units, so unit 512 is a low half.
    for (int i = 0; i < 600; ++i)
        line += QStringLiteral("\U0001F600");
    const QByteArray bytes = (line + QStringLiteral("\nfin\n")).toUtf8();
    const QString path = Path(QStringLiteral("largo.txt"));
    QVERIFY(WriteBytes(path, bytes));
    Harness h;
    OpenAsUtf8(h, path);
    QCOMPARE(h.text(), line + QStringLiteral("\nfin\n"));
    // More than two blocks shows that the long line was cut into several blocks.
    QVERIFY(h.memo()->document()->blockCount() > 2);
    QVERIFY(NoPairParted(h));

    // Right goes over the line's 601 characters, one key each.
    QTest::keyClick(h.memo(), Qt::Key_Home, Qt::ControlModifier);
    // place() is the cursor's index in the text ReadEditorContent reads back, so it can be
    // compared with line.size().
    const auto place = [&h] {
        return sigilo::ui::TextPosition(sigilo::ui::ReadEditorContent(*h.memo()), h.memo()->textCursor().position());
    };
    for (int i = 0; i < 600; ++i)
        QTest::keyClick(h.memo(), Qt::Key_Right);
    // 600 presses pass the "a" and 599 emoji: 1 + 2 × 599 = 1199 units, which is line.size() − 2.
    QCOMPARE(place(), line.size() - 2);
    QTest::keyClick(h.memo(), Qt::Key_Right);
    // The last press passes the last emoji's two units, reaching 1201.
    QCOMPARE(place(), line.size());
    // The status still counts two lines, however many blocks the long line takes.
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 2"));

    SaveTo(h, path);
    // Saved, the blocks join back into the file's exact bytes.
    QCOMPARE(ReadBytes(path), bytes);

    // Pasted into an empty UTF-8 document, it is cut into blocks the same way.
    const QString empty = Path(QStringLiteral("vacio.txt"));
    // A zero-byte file, so the open gives an empty UTF-8 document to paste into.
    QVERIFY(WriteBytes(empty, {}));
    h.dialogs.answers = {MsgAnswer::No, MsgAnswer::No};
    h.ctrl(Qt::Key_N);
    OpenAsUtf8(h, empty);
    QVERIFY(h.text().isEmpty());
    // The pasted text also holds 600 emoji, so the paste has to be cut into blocks as well.
    QApplication::clipboard()->setText(QStringLiteral("b") + line);
    h.ctrl(Qt::Key_V);
    QCOMPARE(h.text(), QStringLiteral("b") + line);
    QVERIFY(NoPairParted(h));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::undoAfterAnOpenInWindows1252BringsNoCharacterBack()
{
    const QString path = Path(QStringLiteral("abc.txt"));
    QVERIFY(WriteBytes(path, "abc"));
    Harness h;
    OpenAsUtf8(h, path);
    QTest::keyClick(h.memo(), Qt::Key_End, Qt::ControlModifier);
    h.type(QStringLiteral("\U0001F600"));
    QTest::keyClick(h.memo(), Qt::Key_Backspace);
    // Typing and deleting the emoji leaves undo steps that hold it.
    QCOMPARE(h.text(), QStringLiteral("abc"));
    // The same text as Windows-1252: the editor keeps it, not its steps.
    h.dialogs.answers = {MsgAnswer::No};
    OpenAs1252(h, path);
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));
    // After the reopen as Windows-1252, undo has no step to bring back, so the text stays "abc".
    h.ctrl(Qt::Key_Z);
    QCOMPARE(h.text(), QStringLiteral("abc"));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::enciphersAsSigiloCli_data()
{
    QTest::addColumn<QString>("password"); // empty: the default parameters
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray text(
        "A\xc3\xb1o nuevo, \xe2\x82\xac y \xc2\xbfqu\xc3\xa9?\nsegunda l\xc3\xadnea\tcon tab\n\nfin\n");
    QTest::newRow("the default parameters") << QString() << text;
    QTest::newRow("a password") << QStringLiteral("Clave2024") << text;
    // A BOM and CR LF check that both come back after deciphering and saving.
    QTest::newRow("a BOM, CR LF") << QString() << kBom + QByteArray("\xc2\xa1Hola!\r\nadi\xc3\xb3s");
    // Lines whose enciphered text holds the bytes 0, 10 and 13, which the
    // file holds as escapes; an LF file.
    QByteArray lines;
    // Each line is built so that its enciphered form holds the given byte. The second argument is
    // the count of lines so far: 0, 1 and 2.
    for (const char byte : {'\0', '\n', '\r'})
        lines += LineEncipheringTo(byte, static_cast<std::uint64_t>(lines.count('\n'))).toUtf8() + '\n';
    QTest::newRow("the escapes") << QString() << lines + QByteArray("a\xc3\xb1o \xe2\x82\xac\n");
}

void TestUtf8::enciphersAsSigiloCli()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, bytes);
    const QString in = Path(QStringLiteral("claro.txt"));
    const QString window = Path(QStringLiteral("ventana.txt"));
    const QString cli = Path(QStringLiteral("cli.txt"));
    const QString passwordFile = Path(QStringLiteral("clave"));
    QVERIFY(WriteBytes(in, bytes));
    QVERIFY(WriteBytes(passwordFile, password.toUtf8()));
    QFile::remove(cli);

    Harness h;
    OpenAsUtf8(h, in);
    if (!password.isEmpty()) {
        h.dialogs.passwords = {password};
        // Ctrl+K is Contraseña; the queued password answers its prompt.
        h.ctrl(Qt::Key_K);
    }
    // Ctrl+E enciphers the lines.
    h.ctrl(Qt::Key_E);
    const QString enciphered = h.text();
    QVERIFY(enciphered != Utf8Text(bytes));
    // The editor shows bytes 0, 10 and 13 as U+2400, U+240A and U+240D, so this row checks that
    // each escape appeared. On failure the message shows the input and the output.
    if (QByteArray(QTest::currentDataTag()) == "the escapes")
        QVERIFY2(enciphered.contains(QChar(0x2400)) && enciphered.contains(QChar(0x240A)) &&
                     enciphered.contains(QChar(0x240D)),
                 qPrintable(QString::fromUtf8(bytes) + u'|' + enciphered));
    SaveTo(h, window);

    QStringList args{QStringLiteral("encrypt"), QStringLiteral("--utf8")};
    if (!password.isEmpty())
        args += {QStringLiteral("--password-file"), passwordFile};
    args += {in, cli};
    const Run run = SigiloCli(args);
    // status 0 means a normal exit with code 0; otherwise the tool's stderr is shown.
    QVERIFY2(run.status == 0, run.err.constData());
    // The window's save and the tool's output must match byte for byte.
    QCOMPARE(ReadBytes(window), ReadBytes(cli));

    // Opened again as UTF-8: the same lines, which decipher to the text.
    h.dialogs.answers = {MsgAnswer::No};
    OpenAsUtf8(h, window);
    QCOMPARE(h.text(), enciphered);
    // Ctrl+D deciphers.
    h.ctrl(Qt::Key_D);
    QCOMPARE(h.text(), Utf8Text(bytes));
    SaveTo(h, window);
    // Deciphered and saved, the file gets its first bytes back, BOM and line ends included.
    QCOMPARE(ReadBytes(window), bytes);
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::theCipherRefusesACharacterOutsideWindows1252_data()
{
    QTest::addColumn<QString>("command"); // encrypt, decrypt
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Builds the expected reason. Line and column count from 1 and are passed as text.
    const auto reason = [](const char* line, const QString& name, const char* column) {
        return QStringLiteral("la línea %1 tiene %2 en la columna %3, que no es de Windows-1252: el cifrado de "
                              "líneas solo trabaja con caracteres de Windows-1252")
            .arg(QLatin1String(line), name, QLatin1String(column));
    };
    QTest::newRow("an emoji, Encriptar") << "encrypt" << QByteArray("uno\ndos \xf0\x9f\x98\x80 tres\n")
                                         << reason("2", QStringLiteral("«\U0001F600» (U+1F600)"), "5");
    QTest::newRow("the first of two, Desencriptar")
        << "decrypt" << QByteArray("\xc3\xb1 bien\r\n\xe2\x82\xac\r\n\xce\xa9\xe4\xb8\xad\r\n")
        << reason("3", QStringLiteral("«Ω» (U+03A9)"), "1");
}

void TestUtf8::theCipherRefusesACharacterOutsideWindows1252()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString in = Path(QStringLiteral("con.txt"));
    const QString cli = Path(QStringLiteral("cli.txt"));
    QVERIFY(WriteBytes(in, bytes));
    QFile::remove(cli);

    Harness h;
    OpenAsUtf8(h, in);
    QVERIFY(Button(*h.form, "Button4")->isEnabled() && Button(*h.form, "Button3")->isEnabled());
    // Ctrl+E enciphers and Ctrl+D deciphers.
    h.ctrl(command == QLatin1String("encrypt") ? Qt::Key_E : Qt::Key_D);
    const QString what =
        command == QLatin1String("encrypt") ? QStringLiteral("encriptar") : QStringLiteral("desencriptar");
    QCOMPARE(LastBox(h).caption, QStringLiteral("Sigilo ERROR al ") + what);
    QCOMPARE(LastBox(h).text, kErrorText + what + u'\n' + reason);
    // No line changed, and both commands are still there.
    QCOMPARE(h.text(), Utf8Text(bytes));
    QVERIFY(Button(*h.form, "Button4")->isEnabled() && Button(*h.form, "Button3")->isEnabled());

    const Run run = SigiloCli({command, QStringLiteral("--utf8"), in, cli});
    // A refusal is a normal exit with a positive code; SigiloCli's -1 would mean a timeout or
    // crash instead.
    QVERIFY(run.status > 0);
    QVERIFY2(QString::fromUtf8(run.err).contains(reason), run.err.constData());
    // The refused command writes no output file. cli.txt was removed first, so a file left by
    // enciphersAsSigiloCli cannot pass this check.
    QVERIFY(!QFile::exists(cli));
    QCOMPARE(h.dialogs.unexpected, 0);
}

void TestUtf8::aProtectedUtf8Document()
{
    // Skips when the external tools are missing.
    if (!HaveAgeAndExpect())
        QSKIP("age or expect is not installed");
    const QString passphrase = QStringLiteral("frase de paso ñ");
    const QByteArray bytes("A\xc3\xb1o \xf0\x9f\x98\x80 cig\xc3\xbc\x65\xc3\xb1\x61\n\xe4\xb8\xad fin\n");
    const QString in = Path(QStringLiteral("claro.txt"));
    const QString age = Path(QStringLiteral("secreto.age"));
    const QString out = Path(QStringLiteral("de-age.txt"));
    QVERIFY(WriteBytes(in, bytes));
    Harness h;
    OpenAsUtf8(h, in);
    // Saving with a passphrase makes the document protected and keeps it UTF-8.
    h.saveWithPassphrase(age, passphrase);
    QVERIFY(h.form->Protected());
    QCOMPARE(Encoding(h), QStringLiteral("UTF-8"));

    // The text inside is the document's UTF-8.
    QFile::remove(out);
    // age, run outside the program with the passphrase typed for it, must exit with 0 and write
    // the document's UTF-8 bytes.
    QCOMPARE(AgeDecryptTyping(dir_.path(), passphrase, {QStringLiteral("-o"), out, age}), std::optional<int>(0));
    QCOMPARE(ReadBytes(out), bytes);

    // Locked and unlocked, the emoji and all.
    h.ctrl(Qt::Key_L);
    QVERIFY(ShowsOnlyThePanel(h));
    // While the window is locked, Guardar como UTF-8 is disabled; unlocking enables it again.
    QVERIFY(!Action(*h.form, "GuardarComoUtf81")->isEnabled());
    TypeIntoPanel(h, passphrase);
    QTest::keyClick(LockField(h), Qt::Key_Return);
    QVERIFY(!h.form->Locked());
    QCOMPARE(h.text(), Utf8Text(bytes));
    QVERIFY(Action(*h.form, "GuardarComoUtf81")->isEnabled());

    // Abrir como UTF-8 opens its text as UTF-8.
    h.dialogs.calls.clear();
    h.dialogs.answers = {MsgAnswer::No, MsgAnswer::No}; // to New, and to the open of a modified document
    h.ctrl(Qt::Key_N);
    h.dialogs.passphrases = {passphrase};
    // The open asks for the passphrase and reads the decrypted text as UTF-8.
    OpenAsUtf8(h, age);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"box", "box", "open", "passphrase", "message"}));
    QVERIFY(h.form->Protected());
    QCOMPARE(h.text(), Utf8Text(bytes));
    QCOMPARE(Encoding(h), QStringLiteral("UTF-8"));

    // Abrir, as Windows-1252 as ever, with the hint.
    h.dialogs.answers = {MsgAnswer::No};
    h.dialogs.passphrases = {passphrase};
    // Plain Abrir of the same file reads the decrypted bytes as Windows-1252 and shows the hint,
    // since the text holds multi-byte characters.
    OpenAs1252(h, age);
    QCOMPARE(h.text(), sigilo::ui::TextFromFile(bytes.toStdString()));
    QCOMPARE(Encoding(h), QStringLiteral("Windows-1252"));
    QCOMPARE(StatusLine(h), kHint);
    QCOMPARE(h.dialogs.unexpected, 0);
}

// Registers the class as the test named tst_utf8.
SIGILO_UI_TEST(TestUtf8, "tst_utf8");
#include "tst_utf8.moc"
