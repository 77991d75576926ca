#include "ui/editor/EditorText.h"

#include "document/Failure.h"
#include "document/FileForm.h"
#include "document/TextCodec.h"
#include "ui/SecretText.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace sigilo::ui {
namespace {

constexpr int kContinues = QTextFormat::UserProperty + 1;

std::u16string_view View(const QString& s, qsizetype from, qsizetype to)
{
    return Utf16(QStringView(s).sliced(from, to - from));
}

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

std::string Encode(std::u16string_view text)
{
    auto bytes = codec::EncodeLine(text);
    if (!bytes)
        throw Failure({}, std::string(text::kUnsavable));
    return std::move(*bytes);
}

void AppendDecoded(QString& out, std::string_view bytes)
{
    const qsizetype old = out.size();
    out.resize(old + static_cast<qsizetype>(bytes.size()));
    codec::DecodeInto(bytes, reinterpret_cast<char16_t*>(out.data()) + old);
}

// The block formats marked as carrying on a line, as format indices: none
// for a document without long lines, which then takes the quick ways.
class Marked {
public:
    explicit Marked(const QTextDocument& doc)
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

// Both separators, between blocks and between a block's rows, as '\n'.
void BreaksAsNewlines(QString& text)
{
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
}

// Block by block (toRawText takes several times as long), every character
// kept as it is (toPlainText would turn U+00A0 into a space).
EditorContent ReadContent(const QTextDocument& doc)
{
    EditorContent c;
    c.text.reserve(doc.characterCount());
    const Marked marked(doc);
    for (QTextBlock block = doc.begin(); block.isValid();) {
        QString text = block.text();
        c.text.append(text);
        WipeText(text);
        block = block.next();
        if (!block.isValid())
            break;
        if (marked.Continues(block))
            c.joins.push_back(c.text.size());
        else
            c.text.append(u'\n');
    }
    BreaksAsNewlines(c.text);
    return c;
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
            blocks.append(share ? QChar::LineSeparator : QChar(u'\n'));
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

// Replaces the editor's text, starting a new block at each join.
void WriteContent(QPlainTextEdit& memo, const QString& text, const std::vector<qsizetype>& joins)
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

// Where row (from 0) of block starts, in the block.
int RowStart(const QTextBlock& block, int row)
{
    const QString text = block.text();
    qsizetype at = 0;
    for (int r = 0; r < row && at >= 0; ++r) {
        at = text.indexOf(QChar::LineSeparator, at);
        at = at < 0 ? -1 : at + 1;
    }
    return static_cast<int>(at < 0 ? 0 : at);
}

// The row (from 0) of block that holds a place in it.
int RowAt(const QTextBlock& block, int positionInBlock)
{
    return static_cast<int>(QStringView(block.text()).first(positionInBlock).count(QChar::LineSeparator));
}

// Where the long lines of text are cut into blocks.
std::vector<qsizetype> LongLineJoins(const QString& text)
{
    std::vector<qsizetype> joins;
    ForEachLine(text, [&joins](qsizetype from, qsizetype to, bool) {
        for (qsizetype at = from + kSegmentLength; at < to; at += kSegmentLength)
            joins.push_back(at);
    });
    return joins;
}

// Lines as the status bar counts them in text with '\n' between lines.
std::size_t LinesIn(const QString& text)
{
    if (text.isEmpty())
        return 0;
    return static_cast<std::size_t>(text.count(u'\n')) + (text.endsWith(u'\n') ? 0 : 1);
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

void SetEditorText(QPlainTextEdit& memo, const QString& text) { WriteContent(memo, text, LongLineJoins(text)); }

void InsertLines(QTextCursor& cursor, const QString& text)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    ForEachLine(text, [&](qsizetype from, qsizetype to, bool last) {
        for (qsizetype at = from; at < to; at += kSegmentLength) {
            if (at > from)
                cursor.insertBlock(LineFormat(cursor.blockFormat(), true));
            cursor.insertText(text.sliced(at, std::min(kSegmentLength, to - at)));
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
    const Marked marked(doc);
    if (marked.None()) {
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
        if (!marked.Continues(block))
            out.append(u'\n');
        from = sep + 1;
    }
}

std::string FileBytes(const QPlainTextEdit& memo)
{
    const QString text = ReadContent(*memo.document()).text;
    DocumentWriter writer;
    writer.Reserve(static_cast<std::size_t>(text.size()) + 2 * LinesIn(text) + 2);
    ForEachLine(text, [&](qsizetype from, qsizetype to, bool) { writer.AddLine(Encode(View(text, from, to))); });
    return writer.Take();
}

QString TextFromFile(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    DocumentReader reader(bytes);
    std::string line;
    bool first = true;
    while (reader.Next(line)) {
        if (!first)
            text.append(u'\n');
        first = false;
        AppendDecoded(text, line);
    }
    return text;
}

QString EditorText(const QPlainTextEdit& memo) { return ReadContent(*memo.document()).text; }

EditorContent ReadEditorContent(const QPlainTextEdit& memo) { return ReadContent(*memo.document()); }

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

// Every block's line count is its rows (see EditorLayout), so the document
// counts rows without a walk over its blocks; only the blocks that carry on
// a line take walking.

// The blocks up to the one at position that carry on a line.
std::size_t Carried(const QTextDocument& doc, const Marked& marked, int position = INT_MAX)
{
    std::size_t carried = 0;
    if (!marked.None())
        for (QTextBlock b = doc.begin().next(); b.isValid() && b.position() <= position; b = b.next())
            if (marked.Continues(b))
                ++carried;
    return carried;
}

std::size_t CursorLine(const QPlainTextEdit& memo)
{
    const QTextCursor cursor = memo.textCursor();
    const QTextBlock at = cursor.block();
    const std::size_t row =
        static_cast<std::size_t>(at.firstLineNumber()) + static_cast<std::size_t>(RowAt(at, cursor.positionInBlock()));
    const QTextDocument& doc = *memo.document();
    return row + 1 - Carried(doc, Marked(doc), at.position());
}

void MoveToLine(QPlainTextEdit& memo, std::size_t line)
{
    const QTextDocument& doc = *memo.document();
    const Marked marked(doc);
    QTextBlock target = doc.lastBlock();
    int row = target.lineCount() - 1;
    if (marked.None()) {
        const QTextBlock b = doc.findBlockByLineNumber(static_cast<int>(line) - 1);
        if (b.isValid()) {
            target = b;
            row = static_cast<int>(line) - 1 - b.firstLineNumber();
        }
    } else {
        std::size_t started = 0; // lines that start before b
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const int carried = b != doc.begin() && marked.Continues(b) ? 1 : 0;
            const auto starts = static_cast<std::size_t>(b.lineCount() - carried);
            if (starts > 0) {
                target = b;
                row = b.lineCount() - 1;
            }
            if (started + starts >= line) {
                row = static_cast<int>(line - started) - 1 + carried;
                break;
            }
            started += starts;
        }
    }
    QTextCursor cursor(target);
    cursor.setPosition(target.position() + RowStart(target, std::max(row, 0)));
    memo.setTextCursor(cursor);
    memo.centerCursor();
}

QTextCursor LineUnder(const QTextCursor& cursor)
{
    // The row's ends, carried on over the blocks of a long line.
    const QTextCursor row = RowUnder(cursor);
    QTextBlock b = cursor.block();
    int from = row.selectionStart();
    while (from == b.position() && ContinuesLine(b)) {
        b = b.previous();
        QTextCursor end(b);
        end.movePosition(QTextCursor::EndOfBlock);
        from = RowUnder(end).selectionStart();
    }
    b = cursor.block();
    int to = row.selectionEnd();
    while (to == b.position() + b.length() - 1 && ContinuesLine(b.next())) {
        b = b.next();
        to = RowUnder(QTextCursor(b)).selectionEnd();
    }
    QTextCursor line(cursor.document());
    line.setPosition(from);
    // With its break, but not past the document's own end.
    line.setPosition(std::min(to + 1, cursor.document()->characterCount() - 1), QTextCursor::KeepAnchor);
    return line;
}

QTextCursor RowUnder(const QTextCursor& cursor)
{
    const QTextBlock b = cursor.block();
    const QString text = b.text();
    const int at = cursor.positionInBlock();
    const qsizetype start = QStringView(text).first(at).lastIndexOf(QChar::LineSeparator) + 1;
    const qsizetype end = text.indexOf(QChar::LineSeparator, at);
    QTextCursor row(cursor.document());
    row.setPosition(b.position() + static_cast<int>(start));
    row.setPosition(b.position() + static_cast<int>(end < 0 ? text.size() : end), QTextCursor::KeepAnchor);
    return row;
}

std::size_t EditorLineCount(const QPlainTextEdit& memo)
{
    const QTextDocument& doc = *memo.document();
    const Marked marked(doc);
    const std::size_t lines = static_cast<std::size_t>(doc.lineCount()) - Carried(doc, marked);
    // No count for the empty line after a final break: found walking back
    // over the empty blocks that carry on a line.
    for (QTextBlock b = doc.lastBlock(); b.isValid(); b = b.previous()) {
        const QString text = b.text();
        if (text.contains(QChar::LineSeparator))
            return lines - (text.endsWith(QChar::LineSeparator) ? 1 : 0);
        if (!text.isEmpty())
            return lines;
        if (b == doc.begin() || !marked.Continues(b))
            return lines - 1;
    }
    return lines;
}

MemoLineStore::MemoLineStore(QPlainTextEdit& memo) : memo_(memo)
{
    EditorContent c = ReadContent(*memo.document());
    text_ = std::move(c.text);
    joins_ = std::move(c.joins);
    count_ = LinesIn(text_);
    out_.reserve(text_.size());
}

std::string_view MemoLineStore::ReadLine(std::size_t index)
{
    if (index != next_ || index >= count_)
        throw std::logic_error("lines must be read in order");
    if (index > 0)
        ++pos_; // past the break that ended the line before
    const qsizetype nl = text_.indexOf(u'\n', pos_);
    const qsizetype to = nl < 0 ? text_.size() : nl;
    line_ = Encode(View(text_, pos_, to));
    pos_ = to;
    ++next_;
    return line_;
}

void MemoLineStore::WriteLine(std::size_t index, std::string_view line)
{
    if (index > 0)
        out_.append(u'\n');
    AppendDecoded(out_, line);
}

void MemoLineStore::Commit()
{
    // What follows the last line read: the final break, if the text has one.
    out_.append(QStringView(text_).sliced(pos_));

    QTextCursor cursor = memo_.textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    const int h = memo_.horizontalScrollBar()->value();
    const int v = memo_.verticalScrollBar()->value();

    // Every line kept its length and its blocks, so the same positions hold
    // the same places.
    WriteContent(memo_, out_, joins_);

    cursor = QTextCursor(memo_.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    memo_.setTextCursor(cursor);
    memo_.horizontalScrollBar()->setValue(h);
    memo_.verticalScrollBar()->setValue(v);
    out_.clear();
}

} // namespace sigilo::ui
