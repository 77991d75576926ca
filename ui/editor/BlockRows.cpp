#include "ui/editor/BlockRows.h"

#include "ui/SecretText.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <utility>

namespace sigilo::ui {
namespace {

constexpr int kContinues = QTextFormat::UserProperty + 1;

// The block formats that continue a line, as format indices: none for a
// document without long lines, which then takes the quick ways.
class ContinuingFormats {
public:
    explicit ContinuingFormats(const QTextDocument& doc)
    {
        const QList<QTextFormat> formats = doc.allFormats();
        for (qsizetype i = 0; i < formats.size(); ++i)
            if (formats[i].isBlockFormat() && formats[i].boolProperty(kContinues))
                indices_.push_back(static_cast<int>(i));
    }
    [[nodiscard]] bool None() const { return indices_.empty(); }
    // Never asked of the first block, which always starts a line.
    [[nodiscard]] bool Continues(const QTextBlock& b) const
    {
        return std::find(indices_.begin(), indices_.end(), b.blockFormatIndex()) != indices_.end();
    }

private:
    std::vector<int> indices_;
};

// Every block's line count is its rows (see EditorLayout), so the document
// counts rows without a walk over its blocks; only the blocks that continue
// a line take walking.

// The blocks up to the one at position that continue a line.
std::size_t ContinuingBlocks(const QTextDocument& doc, const ContinuingFormats& formats, int position = INT_MAX)
{
    std::size_t continuing = 0;
    if (!formats.None())
        for (QTextBlock b = doc.begin().next(); b.isValid() && b.position() <= position; b = b.next())
            if (formats.Continues(b))
                ++continuing;
    return continuing;
}

// Both separators, between blocks and between a block's rows, as '\n'.
void BreaksAsNewlines(QString& text)
{
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == kRowBreak)
            c = u'\n';
}

// Where row (from 0) of block starts, in the block.
int RowStart(const QTextBlock& block, int row)
{
    const QString text = block.text();
    qsizetype at = 0;
    for (int r = 0; r < row && at >= 0; ++r) {
        at = text.indexOf(kRowBreak, at);
        at = at < 0 ? -1 : at + 1;
    }
    return static_cast<int>(at < 0 ? 0 : at);
}

// The row (from 0) of block that holds a place in it.
int RowAt(const QTextBlock& block, int positionInBlock)
{
    return static_cast<int>(QStringView(block.text()).first(positionInBlock).count(kRowBreak));
}

// The text for setPlainText: a new block at each join, and short lines
// sharing blocks. Every character keeps its place but for one more at each
// join.
QString BlocksOf(const QString& text, const std::vector<qsizetype>& joins)
{
    QString blocks;
    blocks.reserve(text.size() + static_cast<qsizetype>(joins.size()));
    std::size_t k = 0;
    qsizetype chars = 0; // in the block being filled
    int rows = 0;
    bool alone = true; // the block holds a line with joins
    ForEachLine(text, [&](qsizetype from, qsizetype to, bool) {
        const bool joined = k < joins.size() && joins[k] <= to;
        const qsizetype length = to - from;
        if (from > 0) {
            const bool share = !joined && !alone && rows < kRowsPerBlock && chars + 1 + length <= kSegmentLength;
            blocks.append(share ? kRowBreak : QChar(u'\n'));
            chars = share ? chars + 1 + length : length;
            rows = share ? rows + 1 : 1;
        } else {
            chars = length;
            rows = 1;
        }
        alone = joined;
        qsizetype at = from;
        for (; k < joins.size() && joins[k] <= to; ++k) {
            blocks.append(QStringView(text).sliced(at, joins[k] - at));
            blocks.append(u'\n');
            at = joins[k];
        }
        blocks.append(QStringView(text).sliced(at, to - at));
    });
    return blocks;
}

// The end of the block of a long line that starts at from, the line ending
// at to: kSegmentLength characters on, one fewer where that would part a
// surrogate pair (a character outside the BMP is one place of the line, for
// the cursor as for the count).
qsizetype SegmentEnd(QStringView text, qsizetype from, qsizetype to)
{
    qsizetype end = std::min(from + kSegmentLength, to);
    if (end < to && text[end].isLowSurrogate() && text[end - 1].isHighSurrogate())
        --end;
    return end;
}

// Where the long lines of text are cut into blocks.
std::vector<qsizetype> LongLineJoins(const QString& text)
{
    std::vector<qsizetype> joins;
    ForEachLine(text, [&](qsizetype from, qsizetype to, bool) {
        for (qsizetype at = SegmentEnd(text, from, to); at < to; at = SegmentEnd(text, at, to))
            joins.push_back(at);
    });
    return joins;
}

// The block and the row where line (from 0) starts; the last line's for a
// line past the last.
std::pair<QTextBlock, int> LineStart(const QTextDocument& doc, std::size_t line)
{
    const ContinuingFormats formats(doc);
    QTextBlock target = doc.lastBlock();
    int row = target.lineCount() - 1;
    if (formats.None()) {
        const QTextBlock b = doc.findBlockByLineNumber(static_cast<int>(line));
        if (b.isValid()) {
            target = b;
            row = static_cast<int>(line) - b.firstLineNumber();
        }
    } else {
        std::size_t started = 0; // lines that start before b
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const int continuing = b != doc.begin() && formats.Continues(b) ? 1 : 0;
            const auto starts = static_cast<std::size_t>(b.lineCount() - continuing);
            if (starts > 0) {
                target = b;
                row = b.lineCount() - 1;
            }
            if (started + starts > line) {
                row = static_cast<int>(line - started) + continuing;
                break;
            }
            started += starts;
        }
    }
    return {target, std::max(row, 0)};
}

} // namespace

bool ContinuesLine(const QTextBlock& block)
{
    return block.isValid() && block.previous().isValid() && block.blockFormat().boolProperty(kContinues);
}

QTextBlockFormat LineFormat(QTextBlockFormat format, bool continues)
{
    if (continues)
        format.setProperty(kContinues, true);
    else
        format.clearProperty(kContinues);
    return format;
}

int RowCount(const QTextBlock& block) { return 1 + static_cast<int>(block.text().count(kRowBreak)); }

QTextCursor RowUnder(const QTextCursor& cursor)
{
    const QTextBlock b = cursor.block();
    const QString text = b.text();
    const int at = cursor.positionInBlock();
    const qsizetype start = QStringView(text).first(at).lastIndexOf(kRowBreak) + 1;
    const qsizetype end = text.indexOf(kRowBreak, at);
    QTextCursor row(cursor.document());
    row.setPosition(b.position() + static_cast<int>(start));
    row.setPosition(b.position() + static_cast<int>(end < 0 ? text.size() : end), QTextCursor::KeepAnchor);
    return row;
}

bool AtJoinStart(const QTextCursor& cursor) { return cursor.positionInBlock() == 0 && ContinuesLine(cursor.block()); }

bool AtJoinEnd(const QTextCursor& cursor) { return cursor.atBlockEnd() && ContinuesLine(cursor.block().next()); }

void InsertLineBreak(QTextCursor& cursor)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (AtJoinStart(cursor)) {
        cursor.setBlockFormat(LineFormat(cursor.blockFormat(), false));
    } else if (AtJoinEnd(cursor)) {
        cursor.movePosition(QTextCursor::NextBlock);
        cursor.setBlockFormat(LineFormat(cursor.blockFormat(), false));
    } else {
        cursor.insertBlock(LineFormat(cursor.blockFormat(), false));
    }
    cursor.endEditBlock();
}

QString AsLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(kRowBreak, u'\n');
    return text;
}

bool HoldsEditorBreaks(QStringView text)
{
    return text.contains(kRowBreak) || text.contains(QChar::ParagraphSeparator);
}

EditorContent ReadEditorContent(const QPlainTextEdit& memo)
{
    // Block by block (toRawText takes several times as long), every character
    // kept as it is (toPlainText would turn U+00A0 into a space).
    const QTextDocument& doc = *memo.document();
    EditorContent c;
    c.text.reserve(doc.characterCount());
    const ContinuingFormats formats(doc);
    for (QTextBlock block = doc.begin(); block.isValid();) {
        QString text = block.text();
        c.text.append(text);
        WipeText(text);
        block = block.next();
        if (!block.isValid())
            break;
        if (formats.Continues(block))
            c.joins.push_back(c.text.size());
        else
            c.text.append(u'\n');
    }
    BreaksAsNewlines(c.text);
    return c;
}

void WriteEditorContent(QPlainTextEdit& memo, const QString& text, const std::vector<qsizetype>& joins)
{
    memo.setPlainText(BlocksOf(text, joins));
    if (joins.empty())
        return;

    // Marking the blocks is part of setting the text, not a step to undo.
    QTextDocument& doc = *memo.document();
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (std::size_t k = 0; k < joins.size(); ++k) {
        cursor.setPosition(static_cast<int>(joins[k] + static_cast<qsizetype>(k) + 1));
        cursor.setBlockFormat(LineFormat(cursor.blockFormat(), true));
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undo);
}

void SetEditorText(QPlainTextEdit& memo, const QString& text) { WriteEditorContent(memo, text, LongLineJoins(text)); }

void InsertLines(QTextCursor& cursor, const QString& text)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    ForEachLine(text, [&](qsizetype from, qsizetype to, bool last) {
        for (qsizetype at = from; at < to;) {
            if (at > from)
                cursor.insertBlock(LineFormat(cursor.blockFormat(), true));
            const qsizetype end = SegmentEnd(text, at, to);
            cursor.insertText(text.sliced(at, end - at));
            at = end;
        }
        if (!last)
            cursor.insertBlock(LineFormat(cursor.blockFormat(), false));
    });
    cursor.endEditBlock();
}

QString SelectedLines(const QTextCursor& cursor)
{
    QString text = cursor.selectedText(); // blocks separated by U+2029
    const QTextDocument& doc = *cursor.document();
    const ContinuingFormats formats(doc);
    if (formats.None()) {
        BreaksAsNewlines(text);
        return text;
    }
    QTextBlock block = doc.findBlock(cursor.selectionStart());
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (true) {
        const qsizetype sep = text.indexOf(QChar::ParagraphSeparator, from);
        out.append(QStringView(text).sliced(from, (sep < 0 ? text.size() : sep) - from));
        if (sep < 0) {
            BreaksAsNewlines(out);
            return out;
        }
        block = block.next();
        if (!formats.Continues(block))
            out.append(u'\n');
        from = sep + 1;
    }
}

std::size_t EditorLineCount(const QPlainTextEdit& memo)
{
    const QTextDocument& doc = *memo.document();
    const ContinuingFormats formats(doc);
    const std::size_t lines = static_cast<std::size_t>(doc.lineCount()) - ContinuingBlocks(doc, formats);
    // No count for the empty line after a final break: found walking back
    // over the empty blocks that continue a line.
    for (QTextBlock b = doc.lastBlock(); b.isValid(); b = b.previous()) {
        const QString text = b.text();
        if (text.contains(kRowBreak))
            return lines - (text.endsWith(kRowBreak) ? 1 : 0);
        if (!text.isEmpty())
            return lines;
        if (b == doc.begin() || !formats.Continues(b))
            return lines - 1;
    }
    return lines;
}

int DocumentPosition(const EditorContent& content, qsizetype at, bool after)
{
    // The k-th join moved what follows it one place on, past a block's end.
    const auto& joins = content.joins;
    const auto passed = after ? std::upper_bound(joins.begin(), joins.end(), at) - joins.begin()
                              : std::lower_bound(joins.begin(), joins.end(), at) - joins.begin();
    return static_cast<int>(at + passed);
}

qsizetype TextPosition(const EditorContent& content, int position)
{
    // The join k starts its block at joins[k] + k + 1.
    const auto& joins = content.joins;
    std::size_t lo = 0;
    std::size_t hi = joins.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (joins[mid] + static_cast<qsizetype>(mid) + 1 <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return position - static_cast<qsizetype>(lo);
}

LineColumn LineColumnAt(const QTextDocument& doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    const int inBlock = position - block.position();
    const int row = RowAt(block, inBlock);
    const ContinuingFormats formats(doc);
    LineColumn at;
    at.line = static_cast<std::size_t>(block.firstLineNumber()) + static_cast<std::size_t>(row) -
              ContinuingBlocks(doc, formats, block.position());
    at.column = inBlock - RowStart(block, row);
    // A block's first row may go on from the last row of the block before.
    for (QTextBlock b = block; row == 0 && b != doc.begin() && formats.Continues(b);) {
        b = b.previous();
        const QString text = b.text();
        const qsizetype start = text.lastIndexOf(kRowBreak) + 1;
        at.column += text.size() - start;
        if (start > 0)
            break;
    }
    return at;
}

int PositionAt(const QTextDocument& doc, LineColumn at)
{
    auto [block, row] = LineStart(doc, at.line);
    int position = block.position() + RowStart(block, row);
    // Along the line, over the blocks that continue it.
    qsizetype left = at.column;
    while (true) {
        const QString text = block.text();
        const qsizetype from = position - block.position();
        const qsizetype rowEnd = text.indexOf(kRowBreak, from);
        const qsizetype end = rowEnd < 0 ? text.size() : rowEnd;
        if (left <= end - from || rowEnd >= 0 || !ContinuesLine(block.next()))
            return position + static_cast<int>(std::min(left, end - from));
        left -= end - from;
        block = block.next();
        position = block.position();
    }
}

} // namespace sigilo::ui
