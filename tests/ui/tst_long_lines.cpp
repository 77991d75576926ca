// Long lines: held in blocks short enough to lay out, and still one line for
// every command and key.
#include "cipher/LineCipher.h"
#include "document/FileForm.h"
#include "tests/support/DocumentSupport.h"
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>

using sigilo::ui::kSegmentLength;

namespace {

// A line of n characters no two neighbours alike, so a lost or moved one shows.
std::string Line(qsizetype n, int seed = 0)
{
    // Character i is 'a' + (i*7 + seed) % 26; as 7 and 26 share no factor, neighbours always
    // differ, and the pattern repeats only every 26 characters. With seed 0 the line starts
    // "ahovc…", because i = 4 gives 28 % 26 = 2.
    std::string line;
    for (qsizetype i = 0; i < n; ++i)
        line.push_back(static_cast<char>('a' + (i * 7 + seed) % 26));
    return line;
}

// Turns a list of lines into file bytes through the support serializer, so that each case names
// its lines and not their byte form.
QByteArray FileOf(const std::vector<std::string>& lines)
{
    return QByteArray::fromStdString(sigilo::support::SerializeDocument(lines));
}

// A block's length() counts its closing separator, so length() - 1 is its characters. A document
// always has at least one block, so an empty one gives 0.
qsizetype LongestBlock(const QPlainTextEdit& memo)
{
    qsizetype longest = 0;
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next())
        longest = std::max<qsizetype>(longest, b.length() - 1);
    return longest;
}

// A window with the file opened through Abrir.
struct Opened : Harness {
    // The members are initialised in declaration order, so dir exists before path and saved are
    // built from it; declaring it after them would call filePath on a directory not yet made.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("largo.txt"));
    QString saved = dir.filePath(QStringLiteral("guardado.txt"));

    // Writes the file and queues its path as the next file-dialog answer; then Ctrl+A, which this
    // window binds to Abrir, opens it. A failed write stops the whole run rather than testing an
    // empty window.
    explicit Opened(const QByteArray& file)
    {
        if (!WriteBytes(path, file))
            qFatal("cannot write %s", qPrintable(path));
        dialogs.files = {path};
        ctrl(Qt::Key_A);
    }
    // Queues the second path for the save dialog, saves with Ctrl+G and returns the bytes written,
    // so that callers compare file bytes and not editor text.
    QByteArray save()
    {
        dialogs.files = {saved};
        ctrl(Qt::Key_G);
        return ReadBytes(saved);
    }
    // The cursor at a place of the logical text.
    void at(qsizetype place, qsizetype anchor = -1)
    {
        // The anchor is placed first and the position is then moved with KeepAnchor, which selects
        // from anchor to place. With the default anchor of -1 both land on place and nothing is
        // selected.
        QTextCursor c(memo()->document());
        c.setPosition(static_cast<int>(DocumentPosition(anchor < 0 ? place : anchor)));
        c.setPosition(static_cast<int>(DocumentPosition(place)), QTextCursor::KeepAnchor);
        memo()->setTextCursor(c);
    }
    // Where a place of the logical text is in the document, counting the
    // block breaks inside lines; a place at a join is the later block's start.
    qsizetype DocumentPosition(qsizetype place) const
    {
        // logical counts characters of the logical text. A block adds a line break to the count
        // only when the next block does not continue its line. Example: blocks "abc" (continued
        // by) "de", then "f". Place 3 equals 0 + 3, but the next block continues, so the loop
        // moves on; it returns the start of "de". Place 5 equals 3 + 2 and "f" does not continue,
        // so it returns the end of "de"; "f" is place 6.
        qsizetype logical = 0;
        for (QTextBlock b = memo()->document()->begin(); b.isValid(); b = b.next()) {
            const qsizetype len = b.length() - 1;
            const bool nextContinues = sigilo::ui::ContinuesLine(b.next());
            if (place < logical + len || (place == logical + len && !nextContinues))
                return b.position() + (place - logical);
            logical += len + (nextContinues ? 0 : 1);
        }
        // Reached only when place lies past the end of the last block, which would otherwise map
        // to a position outside the document.
        qFatal("place %lld is past the text", static_cast<long long>(place));
    }
};

} // namespace

class TestLongLines : public QObject {
    Q_OBJECT
private slots:
    void everyCommandSeesWholeLines_data();
    void everyCommandSeesWholeLines();
    void keysAtAJoinActInsideTheLine_data();
    void keysAtAJoinActInsideTheLine();
    void copyAndPasteAcrossJoins();
    void anInputMethodBreakInsideALongLine();
    void anEditInTheWidestRowLaysOutThatRowAlone_data();
    void anEditInTheWidestRowLaysOutThatRowAlone();
};

// Each row holds a file and the line count the status panel must show. When the last entry is
// empty it ends the line before it instead of counting as a line: {long, ""} gives 1, and {long,
// "", "", ""} gives 3. n and n + 1 test each side of the point where a line needs a second block.
void TestLongLines::everyCommandSeesWholeLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("lines");
    const qsizetype n = kSegmentLength;
    QTest::newRow("just short enough") << FileOf({Line(n)}) << 1;
    QTest::newRow("one more") << FileOf({Line(n + 1)}) << 1;
    QTest::newRow("three blocks and a break") << FileOf({Line(3 * n), ""}) << 1;
    QTest::newRow("long lines among short") << FileOf({"uno", Line(5 * n + 3, 1), "", Line(2 * n + 1, 2), "dos"}) << 5;
    QTest::newRow("long, then empty lines") << FileOf({Line(2 * n + 7), "", "", ""}) << 3;
    // The line is 4n + 1 NUL bytes with 0xA0 at index n, the first index past a full
    // kSegmentLength run, so the special characters sit where a block may be cut.
    std::string zeros(4 * n + 1, '\0');
    zeros[n] = '\xa0';
    QTest::newRow("control pictures and 0xA0") << FileOf({zeros, "x"}) << 2;
}

// Opening must split long lines into blocks no longer than kSegmentLength, yet text() must still
// equal the text read from the file, with no break added at a join.
void TestLongLines::everyCommandSeesWholeLines()
{
    QFETCH(QByteArray, file);
    QFETCH(int, lines);
    Opened h(file);
    QCOMPARE(h.dialogs.Kinds(), (QStringList{"open", "message"}));
    QVERIFY(LongestBlock(*h.memo()) <= kSegmentLength);
    QCOMPARE(h.text(), sigilo::ui::TextFromFile(file.toStdString()));
    // A typed character that is then erased leaves the text as it was opened, so the panel's line
    // count is checked after an edit has gone through the editor.
    h.type(QStringLiteral("z"));
    h.keys(QKeySequence(Qt::Key_Backspace));
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: %1").arg(lines));

    // The runs cipher whole lines, as over the file itself.
    const sigilo::LineCipher cipher;
    // Ctrl+E must give the same bytes as running the cipher over the file itself; a block boundary
    // seen as a line end would cipher the pieces apart and change the output.
    h.ctrl(Qt::Key_E);
    QCOMPARE(h.save(), QByteArray::fromStdString(
                           sigilo::support::RunOverFile(sigilo::RunKind::Encrypt, cipher, file.toStdString())));
    QVERIFY(LongestBlock(*h.memo()) <= kSegmentLength);
    // Deciphering must bring back the file byte for byte, so that the round trip loses nothing at
    // the joins.
    h.ctrl(Qt::Key_D);
    QCOMPARE(h.save(), file);
    QCOMPARE(h.dialogs.unexpected, 0);
}

// place is a place in the logical text. Each row's keys are pressed there and typed is typed after
// them; expected is the logical text that must result, and lines is the panel count.
void TestLongLines::keysAtAJoinActInsideTheLine_data()
{
    QTest::addColumn<qsizetype>("place");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("oneStep"); // a change that one undo takes back
    QTest::addColumn<bool>("earlier"); // at a join, the cursor at the end of the earlier block
    const qsizetype n = kSegmentLength;
    const QString line = QString::fromStdString(Line(3 * n));
    // Builds expected as a copy of the line with one replacement. For example, "Backspace at a
    // join" is with(n - 1, 1, ""): character n - 1 goes, the last one before the join.
    const auto with = [&](qsizetype at, qsizetype removed, const QString& put) {
        return QString(line).replace(at, removed, put);
    };
    const QKeySequence none;
    QTest::newRow("Enter at a join") << n << QKeySequence(Qt::Key_Return) << "" << with(n, 0, "\n") << 2 << true
                                     << false;
    QTest::newRow("Shift+Enter at a join")
        << n << QKeySequence(Qt::SHIFT | Qt::Key_Return) << "" << with(n, 0, "\n") << 2 << true << false;
    QTest::newRow("Enter inside a later block")
        << n + 10 << QKeySequence(Qt::Key_Return) << "" << with(n + 10, 0, "\n") << 2 << true << false;
    // Enter and then typing are two changes, so this row is not checked with a single undo.
    QTest::newRow("Enter then typing") << 2 * n << QKeySequence(Qt::Key_Return) << "X" << with(2 * n, 0, "\nX") << 2
                                       << false << false;
    QTest::newRow("Backspace at a join") << n << QKeySequence(Qt::Key_Backspace) << "" << with(n - 1, 1, "") << 1
                                         << true << false;
    QTest::newRow("Delete at a join") << n << QKeySequence(Qt::Key_Delete) << "" << with(n, 1, "") << 1 << true
                                      << false;
    QTest::newRow("Left at a join") << n << QKeySequence(Qt::Key_Left) << "X" << with(n - 1, 0, "X") << 1 << true
                                    << false;
    QTest::newRow("Right at a join") << n << QKeySequence(Qt::Key_Right) << "X" << with(n + 1, 0, "X") << 1 << true
                                     << false;
    // Shift+Left from n selects character n - 1, and X then replaces it: with(n - 1, 1, "X").
    QTest::newRow("Shift+Left then typing over")
        << n << QKeySequence(Qt::SHIFT | Qt::Key_Left) << "X" << with(n - 1, 1, "X") << 1 << true << false;
    // These rows repeat keys from the same logical place n, but from the end of the earlier block,
    // so that both sides of a join must act alike.
    QTest::newRow("Enter at a block's end")
        << n << QKeySequence(Qt::Key_Return) << "" << with(n, 0, "\n") << 2 << true << true;
    QTest::newRow("Delete at a block's end")
        << n << QKeySequence(Qt::Key_Delete) << "" << with(n, 1, "") << 1 << true << true;
    QTest::newRow("Right at a block's end")
        << n << QKeySequence(Qt::Key_Right) << "X" << with(n + 1, 0, "X") << 1 << true << true;
    QTest::newRow("Shift+Right at a block's end")
        << n << QKeySequence(Qt::SHIFT | Qt::Key_Right) << "X" << with(n, 1, "X") << 1 << true << true;
    QTest::newRow("typing at a join") << n << none << "X" << with(n, 0, "X") << 1 << true << false;
}

// The file is a single line of three blocks' length, so the logical places n and 2n are the joins
// the rows aim at.
void TestLongLines::keysAtAJoinActInsideTheLine()
{
    QFETCH(qsizetype, place);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, lines);
    const std::string line = Line(3 * kSegmentLength);
    const QByteArray file = FileOf({line});
    Opened h(file);
    QVERIFY(LongestBlock(*h.memo()) <= kSegmentLength);
    QFETCH(bool, earlier);
    if (earlier) {
        QTextCursor c(h.memo()->document());
        // DocumentPosition(place - 1) is the position of the last character before the join; one
        // past it is the earlier block's end. h.at(place) would instead give the later block's
        // start. The atBlockEnd check confirms that the join really falls at place.
        c.setPosition(static_cast<int>(h.DocumentPosition(place - 1) + 1));
        QVERIFY(c.atBlockEnd());
        h.memo()->setTextCursor(c);
    } else {
        h.at(place);
    }
    // The "typing at a join" row has no keys and only types.
    if (!keys.isEmpty())
        h.keys(keys);
    h.type(typed);
    QCOMPARE(h.text(), expected);
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: %1").arg(lines));
    QFETCH(bool, oneStep);
    // One Ctrl+Z must undo the whole change, joins included, and bring back the exact file bytes.
    if (oneStep) {
        h.ctrl(Qt::Key_Z);
        QCOMPARE(h.save(), file);
    }
}

void TestLongLines::copyAndPasteAcrossJoins()
{
    const qsizetype n = kSegmentLength;
    const std::string line = Line(4 * n + 3);
    Opened from(FileOf({"uno", line, "dos"}));
    // The selection runs from logical place start + n - 2 to start + 3n + 1. That is 2n + 3
    // characters from index n - 2 of the long line, across two joins; this matches the substr
    // below, so the clipboard must hold no block breaks.
    const qsizetype start = 4; // after "uno\n"
    from.at(start + 3 * n + 1, start + n - 2);
    QTest::keySequence(from.memo(), QKeySequence::Copy);
    const QString copied = QString::fromStdString(line.substr(static_cast<std::size_t>(n - 2), 2 * n + 3));
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);

    // Pasted into a line of its own, then pasted long text keeps its lines.
    Harness to;
    // The paste lands between "a" and "b", so the copied text is put inside a line of its own
    // window.
    to.type(QStringLiteral("ab"));
    to.keys(QKeySequence(Qt::Key_Left));
    QTest::keySequence(to.memo(), QKeySequence::Paste);
    QCOMPARE(to.text(), u'a' + copied + u'b');
    QVERIFY(LongestBlock(*to.memo()) <= kSegmentLength + 1);

    // A line of 3n + 5 characters and one of n + 1 characters, so the pasted text has lines that
    // need splitting as well as a real line break.
    const QString text = QString::fromStdString(Line(3 * n + 5, 3)) + u'\n' + QString::fromStdString(Line(n + 1, 4));
    QGuiApplication::clipboard()->setText(text);
    // selectAll is called directly, so the paste replaces everything.
    to.memo()->selectAll(); // Ctrl+A is Abrir here
    QTest::keySequence(to.memo(), QKeySequence::Paste);
    QCOMPARE(to.text(), text);
    QVERIFY(LongestBlock(*to.memo()) <= kSegmentLength);
    QCOMPARE(to.panel(2), QStringLiteral("Número de Lineas: 2"));
    // One undo must take back the whole paste, blocks and all.
    QTest::keySequence(to.memo(), QKeySequence::Undo);
    QCOMPARE(to.text(), u'a' + copied + u'b');
}

void TestLongLines::anInputMethodBreakInsideALongLine()
{
    const qsizetype n = kSegmentLength;
    const std::string line = Line(3 * n);
    Opened h(FileOf({line}));
    h.at(n + 5);
    QInputMethodEvent commit;
    // A commit string holding both a Unicode line separator and a "\n". The expected text shows
    // each becoming a line break, so the one long line becomes three.
    commit.setCommitString(QStringLiteral("X") + QChar::LineSeparator + QStringLiteral("Y\nZ"));
    QCoreApplication::sendEvent(h.memo(), &commit);
    QCOMPARE(h.text(), QString::fromStdString(line).insert(n + 5, QStringLiteral("X\nY\nZ")));
    QCOMPARE(h.panel(2), QStringLiteral("Número de Lineas: 3"));
}

void TestLongLines::anEditInTheWidestRowLaysOutThatRowAlone_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("key"); // what shrinks the row again
    // One line three blocks long is followed by 2000 short lines, so a layout pass over every row
    // would be costly. The second row has a single 4n line instead, shrunk with Delete.
    std::vector<std::string> lines{Line(3 * kSegmentLength)};
    for (int i = 0; i < 2000; ++i)
        lines.push_back(Line(60, i));
    QTest::newRow("Backspace, a long line among short ones") << FileOf(lines) << static_cast<int>(Qt::Key_Backspace);
    QTest::newRow("Delete, one long line") << FileOf({Line(4 * kSegmentLength)}) << static_cast<int>(Qt::Key_Delete);
}

void TestLongLines::anEditInTheWidestRowLaysOutThatRowAlone()
{
    // The widest row grown by a key and shrunk again: only that row is laid
    // out again; Qt's own layout would look at every row of the document
    // for the next widest, and tell the document's size has changed.
    QFETCH(QByteArray, file);
    QFETCH(int, key);
    Opened h(file);
    // A W typed at place 0 widens the first row.
    h.at(0);
    h.type(QStringLiteral("W"));
    // For Delete the cursor is moved back before the W; Backspace removes it from behind. Either
    // way the key only undoes the W.
    if (key == Qt::Key_Delete)
        QTest::keyClick(h.memo(), Qt::Key_Left);
    // Layout settles before the scroll range is read and the spies start, so only the shrinking
    // key is measured.
    h.idle();
    const int range = h.memo()->horizontalScrollBar()->maximum();
    QAbstractTextDocumentLayout* layout = h.memo()->document()->documentLayout();
    QSignalSpy sized(layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    QSignalSpy rows(layout, &QAbstractTextDocumentLayout::updateBlock);
    QTest::keyClick(h.memo(), static_cast<Qt::Key>(key));
    h.idle();
    QCOMPARE(sized.count(), 0);
    QCOMPARE(rows.count(), 1);
    // The only block relaid is the first block, where the W was.
    QCOMPARE(rows.first().first().value<QTextBlock>(), h.memo()->document()->firstBlock());
    // The row shows what it holds, and the view stays as wide.
    QCOMPARE(h.memo()->document()->firstBlock().layout()->lineCount(), 1);
    QCOMPARE(h.memo()->horizontalScrollBar()->maximum(), range);
    // The W is gone, so the saved bytes equal the file opened.
    QCOMPARE(h.save(), file);
}

SIGILO_UI_TEST(TestLongLines, "tst_long_lines");
#include "tst_long_lines.moc"
