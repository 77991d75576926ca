// Short lines share the editor's blocks, one row each: the keys, the counts,
// the scroll bar and the mouse see lines, wherever the rows fall.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include "ui/editor/LineNavigation.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace {

using sigilo::ui::kSegmentLength;

// lines short lines of varied widths, some empty.
QString ShortLines(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QString((i * 37) % 70, QChar(u'a' + i % 26));
    return out.join(u'\n');
}

// An editor harness holding text, left idle so layout settles before the test acts.
struct Rows : Harness {
    explicit Rows(const QString& text)
    {
        sigilo::ui::SetEditorText(*memo(), text);
        idle();
    }
    // The start of line (1-based) plus column, in the document's lines.
    qsizetype place(int line, int column) const
    {
        // Counts breaks forward to the 1-based line, then adds the 0-based column. Example: in
        // "uno\ndos", place(2,1) finds the first break at 3, starts at 4 and returns 5.
        const QString t = text();
        qsizetype at = 0;
        for (int l = 1; l < line; ++l)
            at = t.indexOf(u'\n', at) + 1;
        return at + column;
    }
    void at(qsizetype place) const
    {
        // Turns a text offset into a QTextDocument position with DocumentPosition before moving
        // the cursor there.
        const auto content = sigilo::ui::ReadEditorContent(*memo());
        QTextCursor c(memo()->document());
        c.setPosition(sigilo::ui::DocumentPosition(content, place, true));
        memo()->setTextCursor(c);
    }
    // The reverse of at: the cursor's document position read back as a text offset.
    qsizetype cursor() const
    {
        return sigilo::ui::TextPosition(sigilo::ui::ReadEditorContent(*memo()), memo()->textCursor().position());
    }
    // What the status bar, the scroll bar and Ir a la línea take the rows
    // and lines to be, against the text itself.
    void checkCounts()
    {
        // Rows are the text's breaks plus one, plus one for each entry of joins. The document's
        // lineCount must match them, and so must the scroll bar's range plus its page step.
        const auto content = sigilo::ui::ReadEditorContent(*memo());
        const QString& t = content.text;
        const auto rows = static_cast<int>(t.count(u'\n') + 1 + static_cast<qsizetype>(content.joins.size()));
        QCOMPARE(memo()->document()->lineCount(), rows);
        const QScrollBar* bar = memo()->verticalScrollBar();
        QCOMPARE(bar->maximum() + bar->pageStep(), rows);
        // Lines as the status bar counts them: 0 for empty text, and no extra line after a final
        // break. Example: "uno\ndos\n" has 2 lines but 3 rows.
        const qsizetype lines = t.isEmpty() ? 0 : t.count(u'\n') + (t.endsWith(u'\n') ? 0 : 1);
        QCOMPARE(panel(2), QStringLiteral("Número de Lineas: %1").arg(lines));
        // Ir a la línea to the last line: the cursor at its start.
        dialogs.lines = {static_cast<std::size_t>(std::max<qsizetype>(lines, 1))};
        ctrl(Qt::Key_T);
        const qsizetype end = t.endsWith(u'\n') ? t.size() - 1 : t.size();
        QCOMPARE(cursor(), end == 0 ? 0 : t.lastIndexOf(u'\n', end - 1) + 1);
        QCOMPARE(sigilo::ui::CursorLine(*memo()), static_cast<std::size_t>(std::max<qsizetype>(lines, 1)));
    }
};

} // namespace

class TestSharedBlocks : public QObject {
    Q_OBJECT
private slots:
    void keysActOnRows_data();
    void keysActOnRows();
    void aFinalBreakEndsInAnEmptyRow();
    void countsHoldAfterEditsOutOfView_data();
    void countsHoldAfterEditsOutOfView();
    void aThirdClickSelectsTheLine_data();
    void aThirdClickSelectsTheLine();
    void aDragFromAThirdClickSelectsWholeLines();
    void countsHoldAfterANewWidthOrFont_data();
    void countsHoldAfterANewWidthOrFont();
    void aDoubleClickOnABlankLineKeepsToIt_data();
    void aDoubleClickOnABlankLineKeepsToIt();
    void aSelectedBreakShows_data();
    void aSelectedBreakShows();
    void aPositionIsALineAndColumn_data();
    void aPositionIsALineAndColumn();
};

void TestSharedBlocks::keysActOnRows_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("toLine"); // where the cursor ends, before typing
    QTest::addColumn<int>("toColumn");
    const QKeySequence none;
    const QString text = QStringLiteral("uno\ndos\ntres\n\ncinco\nseis");
    QTest::newRow("Down") << 1 << 2 << QKeySequence(Qt::Key_Down) << "" << text << 2 << 2;
    QTest::newRow("Up") << 3 << 1 << QKeySequence(Qt::Key_Up) << "" << text << 2 << 1;
    QTest::newRow("Down to an empty line") << 3 << 4 << QKeySequence(Qt::Key_Down) << "" << text << 4 << 0;
    QTest::newRow("End stops before the break")
        << 1 << 0 << QKeySequence(Qt::Key_End) << "X" << QStringLiteral("unoX\ndos\ntres\n\ncinco\nseis") << 1 << 3;
    QTest::newRow("Home") << 2 << 2 << QKeySequence(Qt::Key_Home) << "X"
                          << QStringLiteral("uno\nXdos\ntres\n\ncinco\nseis") << 2 << 0;
    QTest::newRow("Right at a line's end") << 1 << 3 << QKeySequence(Qt::Key_Right) << "" << text << 2 << 0;
    QTest::newRow("Left at a line's start") << 2 << 0 << QKeySequence(Qt::Key_Left) << "" << text << 1 << 3;
    QTest::newRow("Delete at a line's end")
        << 1 << 3 << QKeySequence(Qt::Key_Delete) << "" << QStringLiteral("unodos\ntres\n\ncinco\nseis") << 1 << 3;
    QTest::newRow("Backspace at a line's start")
        << 2 << 0 << QKeySequence(Qt::Key_Backspace) << "" << QStringLiteral("unodos\ntres\n\ncinco\nseis") << 1 << 3;
    QTest::newRow("Enter inside a line") << 2 << 1 << QKeySequence(Qt::Key_Return) << ""
                                         << QStringLiteral("uno\nd\nos\ntres\n\ncinco\nseis") << 3 << 0;
    QTest::newRow("Shift+End then typing over") << 2 << 1 << QKeySequence(Qt::SHIFT | Qt::Key_End) << "X"
                                                << QStringLiteral("uno\ndX\ntres\n\ncinco\nseis") << 2 << 3;
    QTest::newRow("Shift+Down then typing over") << 1 << 0 << QKeySequence(Qt::SHIFT | Qt::Key_Down) << "X"
                                                 << QStringLiteral("Xdos\ntres\n\ncinco\nseis") << 2 << 0;
    // Word keys stop at a line's break, as they do at a block's end.
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };
    QTest::newRow("Ctrl+Left at a line's start") << 2 << 0 << ctrl(Qt::Key_Left) << "" << text << 1 << 3;
    QTest::newRow("Ctrl+Left in a line's first word") << 2 << 2 << ctrl(Qt::Key_Left) << "" << text << 2 << 0;
    QTest::newRow("Ctrl+Right at a line's end") << 1 << 3 << ctrl(Qt::Key_Right) << "" << text << 2 << 0;
    QTest::newRow("Ctrl+Right in a line's last word") << 2 << 1 << ctrl(Qt::Key_Right) << "" << text << 2 << 3;
    QTest::newRow("Ctrl+Shift+Left then typing over")
        << 2 << 2 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left) << "X"
        << QStringLiteral("uno\nXs\ntres\n\ncinco\nseis") << 2 << 0;
    QTest::newRow("Ctrl+Backspace at a line's start")
        << 2 << 0 << ctrl(Qt::Key_Backspace) << "" << QStringLiteral("unodos\ntres\n\ncinco\nseis") << 1 << 3;
    QTest::newRow("Ctrl+Backspace in a line's first word")
        << 2 << 2 << ctrl(Qt::Key_Backspace) << "" << QStringLiteral("uno\ns\ntres\n\ncinco\nseis") << 2 << 0;
    QTest::newRow("Ctrl+Delete at a line's end")
        << 1 << 3 << ctrl(Qt::Key_Delete) << "" << QStringLiteral("unodos\ntres\n\ncinco\nseis") << 1 << 3;
    QTest::newRow("Ctrl+Delete in a line's last word")
        << 2 << 1 << ctrl(Qt::Key_Delete) << "" << QStringLiteral("uno\nd\ntres\n\ncinco\nseis") << 2 << 1;
    QTest::newRow("Ctrl+End") << 1 << 0 << QKeySequence(Qt::CTRL | Qt::Key_End) << "" << text << 6 << 4;
    QTest::newRow("typing") << 5 << 5 << none << "!" << QStringLiteral("uno\ndos\ntres\n\ncinco!\nseis") << 5 << 5;
}

void TestSharedBlocks::keysActOnRows()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, toLine);
    QFETCH(int, toColumn);
    const QString text = QStringLiteral("uno\ndos\ntres\n\ncinco\nseis");
    Rows w(text);
    // The short text is one block, so every key here moves among rows inside a block, not between
    // blocks.
    QCOMPARE(w.memo()->document()->blockCount(), 1); // the rows share one block
    w.at(w.place(line, column));
    if (!keys.isEmpty())
        w.keys(keys);
    QCOMPARE(sigilo::ui::CursorLine(*w.memo()), static_cast<std::size_t>(toLine));
    QCOMPARE(w.cursor(), w.place(toLine, toColumn));
    w.type(typed);
    QCOMPARE(w.text(), expected);
    w.checkCounts();
    // Only rows that changed the text undo. Undo must bring back the text exactly and keep the
    // counts right.
    if (expected != text) {
        w.ctrl(Qt::Key_Z);
        QCOMPARE(w.text(), text);
        w.checkCounts();
    }
}

void TestSharedBlocks::aFinalBreakEndsInAnEmptyRow()
{
    Rows w(QStringLiteral("uno\ndos\n"));
    QCOMPARE(w.memo()->document()->blockCount(), 1);
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_End));
    QCOMPARE(w.memo()->document()->firstBlock().layout()->lineCount(), 3);
    w.checkCounts();
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_End));
    w.type(QStringLiteral("X"));
    QCOMPARE(w.text(), QStringLiteral("uno\ndos\nX"));
    QCOMPARE(sigilo::ui::CursorLine(*w.memo()), std::size_t{3});
}

// 3000 short lines, pasted into the middle. The long line is longer than three times
// kSegmentLength.
void TestSharedBlocks::countsHoldAfterEditsOutOfView_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pasted");
    const QString lines = ShortLines(3000);
    const QString longLine(3 * kSegmentLength + 7, u'z');
    QTest::newRow("lines into a line") << lines << QStringLiteral("uno\ndos\ntres");
    QTest::newRow("a break") << lines << QStringLiteral("\n");
    QTest::newRow("a long line") << lines << longLine;
    QTest::newRow("long lines among short")
        << lines + u'\n' + longLine + u'\n' + lines << QStringLiteral("a\n") + longLine + QStringLiteral("\nb");
    QTest::newRow("with a final break") << lines + u'\n' << QStringLiteral("x\ny\n");
}

void TestSharedBlocks::countsHoldAfterEditsOutOfView()
{
    // Rows far from the view are never laid out; they still count, so the
    // scroll bar, the status bar and Ir a la línea agree with the text.
    QFETCH(QString, text);
    QFETCH(QString, pasted);
    Rows w(text);
    w.checkCounts();
    const qsizetype middle = w.place(2000, 3);
    w.at(middle);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(w.memo(), QKeySequence::Paste);
    w.idle();
    QCOMPARE(w.text(), QString(text).insert(middle, pasted));
    w.checkCounts();

    // Undone from the top of the document, the place far out of view.
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_Home));
    w.ctrl(Qt::Key_Z);
    QCOMPARE(w.text(), text);
    w.checkCounts();

    // One edit at many places at once, as Reemplazar todo makes it.
    QTextCursor edit(w.memo()->document());
    edit.beginEditBlock();
    // k runs from 49 down to 0, so each insert lands after those still to come and leaves their
    // line numbers unchanged. Each goes one character into the block holding layout line k*40+1.
    // The whole edit block is one undo step.
    for (int k = 50; k-- > 0;) {
        edit.setPosition(w.memo()->document()->findBlockByLineNumber(k * 40 + 1).position() + 1);
        edit.insertText(QStringLiteral("\n"));
    }
    edit.endEditBlock();
    w.idle();
    w.checkCounts();
}

void TestSharedBlocks::aThirdClickSelectsTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // kSegmentLength 'y's, then " palabra ", then 'z's. The last row's column, kSegmentLength+3,
    // falls on the 'l' of palabra, past the first segment.
    const QString longLine =
        QString(kSegmentLength, u'y') + QStringLiteral(" palabra ") + QString(kSegmentLength, u'z');
    QTest::newRow("a line among others in its block") << QStringLiteral("uno\ndos tres\ncuatro") << 2 << 5;
    QTest::newRow("the first line") << QStringLiteral("uno\ndos tres\ncuatro") << 1 << 1;
    QTest::newRow("the last line") << QStringLiteral("uno\ndos tres\ncuatro") << 3 << 2;
    QTest::newRow("a long line's later block")
        << QStringLiteral("uno\n") + longLine + QStringLiteral("\nfin") << 2 << static_cast<int>(kSegmentLength) + 3;
}

void TestSharedBlocks::aThirdClickSelectsTheLine()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    Rows w(text);
    w.at(w.place(line, column));
    w.memo()->ensureCursorVisible();
    w.idle();
    const QPoint point = w.memo()->cursorRect().center();
    QWidget* view = w.memo()->viewport();
    // A double click followed by a click at the same point makes the third click.
    QTest::mouseDClick(view, Qt::LeftButton, {}, point);
    QTest::mouseClick(view, Qt::LeftButton, {}, point);
    // With its break, as a line is taken to move or delete it.
    const QString expected = text.section(u'\n', line - 1, line - 1) + (line < text.count(u'\n') + 1 ? "\n" : "");
    QCOMPARE(sigilo::ui::SelectedLines(w.memo()->textCursor()), expected);
}

void TestSharedBlocks::aDragFromAThirdClickSelectsWholeLines()
{
    const QString text = QStringLiteral("uno\ndos\ntres\ncuatro\ncinco");
    Rows w(text);
    QCOMPARE(w.memo()->document()->blockCount(), 1);
    // Moves the editor cursor to compute the point, so each call also moves the cursor.
    const auto pointAt = [&](int line, int column) {
        w.at(w.place(line, column));
        return w.memo()->cursorRect().center();
    };
    const QPoint third = pointAt(4, 2);
    const QPoint up = pointAt(2, 1);
    QWidget* view = w.memo()->viewport();
    QTest::mouseDClick(view, Qt::LeftButton, {}, third);
    QTest::mousePress(view, Qt::LeftButton, {}, third);
    QMouseEvent move(QEvent::MouseMove, up, view->mapToGlobal(up), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, up);
    QCOMPARE(sigilo::ui::SelectedLines(w.memo()->textCursor()), QStringLiteral("dos\ntres\ncuatro\n"));
}

void TestSharedBlocks::countsHoldAfterANewWidthOrFont_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widen");  // pixels, less than 0 to narrow
    QTest::addColumn<int>("points"); // added to the font's size through Ctrl+F
    const QString lines = ShortLines(3000);
    const QString longLine(3 * kSegmentLength + 7, u'z');
    QTest::newRow("wider") << lines << 150 << 0;
    QTest::newRow("narrower") << lines << -150 << 0;
    QTest::newRow("long lines among short, wider") << lines + u'\n' + longLine + u'\n' + lines << 150 << 0;
    QTest::newRow("a larger font") << lines << 0 << 4;
    QTest::newRow("long lines among short, a smaller font") << lines + u'\n' + longLine + u'\n' + lines << 0 << -2;
}

void TestSharedBlocks::countsHoldAfterANewWidthOrFont()
{
    // A new width or font lays the document out again: the rows out of view
    // still count.
    QFETCH(QString, text);
    QFETCH(int, widen);
    QFETCH(int, points);
    Rows w(text);
    w.checkCounts();
    // Widens or narrows the form; the editor lays out again during idle.
    w.form->resize(w.form->width() + widen, w.form->height());
    w.idle();
    // Answers the font dialog that Ctrl+F opens with the enlarged or shrunk font, then checks the
    // font took.
    if (points != 0) {
        QFont font = w.memo()->font();
        font.setPointSize(font.pointSize() + points);
        w.dialogs.fonts = {font};
        w.ctrl(Qt::Key_F);
        QCOMPARE(w.memo()->font().pointSize(), font.pointSize());
    }
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_Home));
    w.type(QStringLiteral("x"));
    w.checkCounts();
    w.dialogs.lines = {100};
    w.ctrl(Qt::Key_T);
    QCOMPARE(w.cursor(), w.place(100, 0));
}

void TestSharedBlocks::aDoubleClickOnABlankLineKeepsToIt_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected"); // after typing X
    QTest::newRow("an empty line") << 2 << QStringLiteral("uno\nX\n\ndos tres\n  \ncuatro");
    QTest::newRow("an empty line after another") << 3 << QStringLiteral("uno\n\nX\ndos tres\n  \ncuatro");
    QTest::newRow("a line of spaces") << 5 << QStringLiteral("uno\n\n\ndos tres\nX  \ncuatro");
}

void TestSharedBlocks::aDoubleClickOnABlankLineKeepsToIt()
{
    // No word there: nothing is selected, least of all a word of another line.
    QFETCH(int, line);
    QFETCH(QString, expected);
    Rows w(QStringLiteral("uno\n\n\ndos tres\n  \ncuatro"));
    QCOMPARE(w.memo()->document()->blockCount(), 1);
    w.at(w.place(line, 0));
    w.idle();
    QTest::mouseDClick(w.memo()->viewport(), Qt::LeftButton, {}, w.memo()->cursorRect().center());
    QCOMPARE(sigilo::ui::SelectedLines(w.memo()->textCursor()), QString());
    QCOMPARE(sigilo::ui::CursorLine(*w.memo()), static_cast<std::size_t>(line));
    w.type(QStringLiteral("X"));
    QCOMPARE(w.text(), expected);
}

void TestSharedBlocks::aSelectedBreakShows_data()
{
    QTest::addColumn<int>("line");
    QTest::newRow("a line's end") << 1;
    QTest::newRow("an empty line") << 2;
    QTest::newRow("an empty line after another") << 3;
}

void TestSharedBlocks::aSelectedBreakShows()
{
    // Selected over, a line's break shows as selected past the line's end,
    // and so does an empty line.
    QFETCH(int, line);
    const QString text = QStringLiteral("uno\n\n\ndos");
    Rows w(text);
    QCOMPARE(w.memo()->document()->blockCount(), 1);
    // The column is the line's length, so the cursor sits at the line's end: 3 for "uno", 0 for
    // the empty lines.
    w.at(w.place(line, static_cast<int>(text.section(u'\n', line - 1, line - 1).size())));
    const QRect end = w.memo()->cursorRect();
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_Home));
    w.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_End));
    w.idle();
    // The viewport image is in device pixels, so the logical point 2 pixels past that line end is
    // scaled by devicePixelRatio. Selected, it must not show the Base colour.
    const QImage shot = w.memo()->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QPoint past(end.left() + 2, end.center().y());
    const QColor base = w.memo()->palette().color(QPalette::Base);
    QVERIFY2(shot.pixelColor((QPointF(past) * ratio).toPoint()) != base,
             qPrintable(QStringLiteral("nothing selected at %1,%2").arg(past.x()).arg(past.y())));
}

void TestSharedBlocks::aPositionIsALineAndColumn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line"); // where a key is pressed first, 0 for none
    QTest::addColumn<int>("column");
    QTest::addColumn<QKeySequence>("key");
    const QString longLine(3 * kSegmentLength + 7, u'z');
    const QKeySequence none;
    QTest::newRow("rows of one block") << QStringLiteral("uno\ndos\n\ntres") << 0 << 0 << none;
    QTest::newRow("with a final break") << QStringLiteral("uno\ndos\n") << 0 << 0 << none;
    QTest::newRow("empty") << QString() << 0 << 0 << none;
    QTest::newRow("long lines among short")
        << QStringLiteral("uno\n") + longLine + QStringLiteral("\ndos\ntres\n") + longLine << 0 << 0 << none;
    QTest::newRow("many blocks of rows") << ShortLines(200) << 0 << 0 << none;
    // Edits leave blocks a new text would not have: a block of rows whose
    // last row a long line's blocks continue, and a continuing block with
    // rows after its first.
    QTest::newRow("rows, then a long line") << QStringLiteral("uno\ndos\n") + longLine + QStringLiteral("\nfin") << 3
                                            << 0 << QKeySequence(Qt::Key_Backspace);
    QTest::newRow("a long line, then rows") << longLine + QStringLiteral("\nuno\ndos") << 1
                                            << static_cast<int>(longLine.size()) << QKeySequence(Qt::Key_Delete);
}

void TestSharedBlocks::aPositionIsALineAndColumn()
{
    // Every place of the editor as a line and a column of the document's
    // lines, and back; a place kept so holds when the text is built again.
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QKeySequence, key);
    Rows w(text);
    if (line > 0) {
        w.at(w.place(line, column));
        w.keys(key);
        QVERIFY(w.text() != text);
    }
    const QTextDocument& doc = *w.memo()->document();
    if (line > 0) {
        // The edit must leave some block that holds kRowBreak, where that block or the next one
        // continues a line.
        bool joinMeetsRows = false;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            joinMeetsRows = joinMeetsRows || (b.text().contains(sigilo::ui::kRowBreak) &&
                                              (sigilo::ui::ContinuesLine(b) || sigilo::ui::ContinuesLine(b.next())));
        QVERIFY(joinMeetsRows);
    }
    const auto content = sigilo::ui::ReadEditorContent(*w.memo());
    const QString& t = content.text;
    std::vector<std::pair<qsizetype, sigilo::ui::LineColumn>> places;
    // For every document position, the expected line is the number of breaks before its text
    // offset, and the column is the distance past the last of them. Both are 0-based, unlike
    // place. PositionAt must map that pair back to the same offset.
    for (int p = 0; p < doc.characterCount(); ++p) {
        const qsizetype at = sigilo::ui::TextPosition(content, p);
        const QStringView before = QStringView(t).first(at);
        const sigilo::ui::LineColumn expected{static_cast<std::size_t>(before.count(u'\n')),
                                              at - (before.lastIndexOf(u'\n') + 1)};
        const sigilo::ui::LineColumn got = sigilo::ui::LineColumnAt(doc, p);
        QCOMPARE(got.line, expected.line);
        QCOMPARE(got.column, expected.column);
        QCOMPARE(sigilo::ui::TextPosition(content, sigilo::ui::PositionAt(doc, got)), at);
        places.emplace_back(at, got);
    }
    // Past the ends: a line's end, the last line.
    const qsizetype firstEnd = t.contains(u'\n') ? t.indexOf(u'\n') : t.size();
    QCOMPARE(sigilo::ui::TextPosition(content, sigilo::ui::PositionAt(doc, {0, firstEnd + 5})), firstEnd);
    QCOMPARE(sigilo::ui::TextPosition(content, sigilo::ui::PositionAt(doc, {places.back().second.line + 3, 0})),
             t.lastIndexOf(u'\n') + 1);

    // The same text is built again into the editor. Every line and column kept above must still
    // map to the same offset.
    sigilo::ui::SetEditorText(*w.memo(), t);
    w.idle();
    const auto again = sigilo::ui::ReadEditorContent(*w.memo());
    QCOMPARE(again.text, t);
    for (const auto& [at, place] : places)
        QCOMPARE(sigilo::ui::TextPosition(again, sigilo::ui::PositionAt(doc, place)), at);
}

SIGILO_UI_TEST(TestSharedBlocks, "tst_shared_blocks");

#include "tst_shared_blocks.moc"
