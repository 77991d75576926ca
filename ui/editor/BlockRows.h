#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

class QPlainTextEdit;
class QTextBlock;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

// How the document's lines are held in the editor's blocks, and found there
// again. The editor lays a block out whole, again at every change to it, and
// a block costs the document more than 60 characters do, so a block is not a
// line:
// - a long line is held in blocks of at most kSegmentLength UTF-16 units,
//   each after the first marked as continuing the line of the block before;
//   a block ends a unit early rather than part a surrogate pair;
// - short lines share a block, one row each, parted by kRowBreak.
// A row is the text of a block between two row breaks, or a block's ends. A
// line is one row, or rows of several blocks: where a block ends and the next
// continues the line is a join, one place of the line. Outside the editor,
// the document's lines are one text with '\n' between them.
namespace sigilo::ui {

inline constexpr qsizetype kSegmentLength = 512;
// A block holds at most this many rows, and no more characters than a long
// line's block.
inline constexpr int kRowsPerBlock = 32;
// U+2028, which stands for no byte, so it is never the text's own.
inline constexpr QChar kRowBreak = QChar::LineSeparator;

// True when block continues the line of the block before it.
[[nodiscard]] bool ContinuesLine(const QTextBlock& block);
// format, marked as continuing the line before or as starting a line.
[[nodiscard]] QTextBlockFormat LineFormat(QTextBlockFormat format, bool continues);

// A block's rows, laid out or not.
[[nodiscard]] int RowCount(const QTextBlock& block);
// A cursor that selects the row of a block at cursor's position, without
// its break.
[[nodiscard]] QTextCursor RowUnder(const QTextCursor& cursor);

// The cursor is at a join: the start of a block that continues a line, or
// the end of one that the next block continues.
[[nodiscard]] bool AtJoinStart(const QTextCursor& cursor);
[[nodiscard]] bool AtJoinEnd(const QTextCursor& cursor);
// Puts a line break in place of cursor's selection, as Enter does: at a join
// the line is parted there, with no empty block.
void InsertLineBreak(QTextCursor& cursor);

// Calls line(from, to, last) for each line of text, lines separated by '\n'.
template <typename Line>
void ForEachLine(const QString& text, Line line)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype nl = text.indexOf(u'\n', from);
        const qsizetype to = nl < 0 ? text.size() : nl;
        line(from, to, nl < 0);
        if (nl < 0)
            return;
        from = nl + 1;
    }
}

// Text from outside the editor (a paste, an input method) with every kind
// of line break as '\n'.
[[nodiscard]] QString AsLines(QString text);
// text holds a break the editor would take for its own (a row's or a block's).
[[nodiscard]] bool HoldsEditorBreaks(QStringView text);

// The document's lines separated by '\n', every character kept as it is, and
// the joins (places in text, in order).
struct EditorContent {
    QString text;
    std::vector<qsizetype> joins;
};
[[nodiscard]] EditorContent ReadEditorContent(const QPlainTextEdit& memo);
// Replaces the editor's text with lines separated by '\n', with a join at
// each of joins and short lines sharing blocks. Like setPlainText, it cannot
// be undone.
void WriteEditorContent(QPlainTextEdit& memo, const QString& text, const std::vector<qsizetype>& joins);
// The same for lines separated by '\n', long ones held in several blocks.
void SetEditorText(QPlainTextEdit& memo, const QString& text);
// Inserts text, lines separated by '\n', at cursor as a paste does, long
// lines held in several blocks.
void InsertLines(QTextCursor& cursor, const QString& text);
// The selection's text with '\n' between its lines.
[[nodiscard]] QString SelectedLines(const QTextCursor& cursor);
// Lines as counted in the status bar: no count for the empty line after a
// final break.
[[nodiscard]] std::size_t EditorLineCount(const QPlainTextEdit& memo);

// The editor's cursor position for the place at in content's text. At a
// join, the end of the block before, or with after the start of the next.
[[nodiscard]] int DocumentPosition(const EditorContent& content, qsizetype at, bool after);
// The place in content's text for an editor cursor position.
[[nodiscard]] qsizetype TextPosition(const EditorContent& content, int position);

// A place in the document's lines, whatever blocks and rows hold them: it
// stays the same place when the editor's text is built again from the same
// lines.
struct LineColumn {
    std::size_t line = 0; // from 0
    qsizetype column = 0; // characters before it in its line
    bool operator==(const LineColumn&) const = default;
};
[[nodiscard]] LineColumn LineColumnAt(const QTextDocument& doc, int position);
// The editor's position for at: a line past the last is the last line, a
// column past a line's end its end. At a join, the end of the block before.
[[nodiscard]] int PositionAt(const QTextDocument& doc, LineColumn at);

} // namespace sigilo::ui
