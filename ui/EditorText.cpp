/*
 * Converts between the editor's text and a file's bytes one line at a time, through the codec. In
 * the editor's raw text, lines are separated by QChar::ParagraphSeparator (U+2029); in a file,
 * lines are written by DocumentWriter and read by DocumentReader. MemoLineStore gives a cipher run
 * in-order access to the lines: it snapshots the text, encodes each line as it is read, and
 * gathers decoded replacement lines. Commit then puts those lines into the editor, keeping the
 * selection and scroll position. A line the codec cannot encode throws Failure, which stops the
 * whole conversion.
 */
#include "EditorText.h"

#include "Failure.h"
#include "FileForm.h"
#include "TextCodec.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <stdexcept>
#include <string>

namespace sigilo::ui {
namespace {

// The view points straight into s's buffer without copying, so it is valid only while s stays
// unchanged.
std::u16string_view View(const QString& s, qsizetype from, qsizetype to)
{
    return {reinterpret_cast<const char16_t*>(s.constData()) + from, static_cast<std::size_t>(to - from)};
}

std::string Encode(std::u16string_view text)
{
    auto bytes = codec::EncodeLine(text);
    // One line that cannot be encoded aborts the conversion, so no partly encoded document is
    // produced.
    if (!bytes)
        throw Failure({}, std::string(text::kUnsavable));
    return std::move(*bytes);
}

void AppendDecoded(QString& out, std::string_view bytes)
{
    const qsizetype old = out.size();
    // DecodeInto gets room for one UTF-16 code unit per byte, placed after the existing text.
    out.resize(old + static_cast<qsizetype>(bytes.size()));
    codec::DecodeInto(bytes, reinterpret_cast<char16_t*>(out.data()) + old);
}

// toRawText keeps every character (toPlainText would turn U+00A0 into a space).
QString RawText(const QPlainTextEdit& memo) { return memo.document()->toRawText(); }

} // namespace

std::string FileBytes(const QPlainTextEdit& memo)
{
    const QString raw = RawText(memo);
    DocumentWriter writer;
    // Room for one byte per character plus two per block.
    writer.Reserve(static_cast<std::size_t>(raw.size()) + 2 * static_cast<std::size_t>(memo.document()->blockCount()));
    qsizetype from = 0;
    while (true) {
        const qsizetype sep = raw.indexOf(QChar::ParagraphSeparator, from);
        const qsizetype to = sep < 0 ? raw.size() : sep;
        writer.AddLine(Encode(View(raw, from, to)));
        if (sep < 0)
            return writer.Take();
        from = sep + 1;
    }
}

QString TextFromFile(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    DocumentReader reader(bytes);
    std::string line;
    bool first = true;
    // Lines are joined with '\n' and nothing follows the last one, so three lines become
    // "x\ny\nz".
    while (reader.Next(line)) {
        if (!first)
            text.append(u'\n');
        first = false;
        AppendDecoded(text, line);
    }
    return text;
}

QString EditorText(const QPlainTextEdit& memo)
{
    QString raw = RawText(memo);
    // Gives the same text as the editor holds, with '\n' line breaks instead of paragraph
    // separators.
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

std::size_t EditorLineCount(const QPlainTextEdit& memo)
{
    const QTextDocument* doc = memo.document();
    const auto blocks = static_cast<std::size_t>(doc->blockCount());
    // A block's length counts its separator, so a final block of length 1 is empty and is not
    // counted. "a\nb\n" has three blocks, the last of length 1, which gives 2 lines; an empty
    // editor gives 0.
    return blocks - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

// The text and line count are captured once, so edits made in the editor after construction are
// not seen by ReadLine.
MemoLineStore::MemoLineStore(QPlainTextEdit& memo)
    : memo_(memo), raw_(RawText(memo)), count_(EditorLineCount(memo))
{
    out_.reserve(raw_.size());
}

std::string_view MemoLineStore::ReadLine(std::size_t index)
{
    // Only sequential reads are allowed: index must equal next_ and be below count_, otherwise a
    // logic_error is thrown.
    if (index != next_ || index >= count_)
        throw std::logic_error("lines must be read in order");
    // pos_ was left on the separator that ended the previous line.
    if (index > 0)
        ++pos_; // past the break that ended the line before
    const qsizetype sep = raw_.indexOf(QChar::ParagraphSeparator, pos_);
    const qsizetype to = sep < 0 ? raw_.size() : sep;
    // The bytes are kept in line_, so the returned view stays valid until the next ReadLine.
    line_ = Encode(View(raw_, pos_, to));
    pos_ = to;
    ++next_;
    return line_;
}

void MemoLineStore::WriteLine(std::size_t index, std::string_view line)
{
    // A '\n' goes before every line except index 0, so lines must arrive in order for the text to
    // be rebuilt correctly.
    if (index > 0)
        out_.append(u'\n');
    AppendDecoded(out_, line);
}

void MemoLineStore::Commit()
{
    // What follows the last line read: the final break, if the text has one.
    QString rest = raw_.sliced(pos_);
    // If not every line was read, the slice also carries the unread lines unchanged, with their
    // separators turned into '\n'.
    rest.replace(QChar::ParagraphSeparator, u'\n');
    out_.append(rest);

    // setPlainText resets the cursor and scroll bars, so they are saved first.
    QTextCursor cursor = memo_.textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    const int h = memo_.horizontalScrollBar()->value();
    const int v = memo_.verticalScrollBar()->value();

    // This replaces the whole document and also clears its undo history.
    memo_.setPlainText(out_);

    // Every line kept its length, so the same positions hold the same places.
    cursor = QTextCursor(memo_.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    memo_.setTextCursor(cursor);
    memo_.horizontalScrollBar()->setValue(h);
    memo_.verticalScrollBar()->setValue(v);
    // The buffer is emptied so a later Commit does not append the same lines twice.
    out_.clear();
}

} // namespace sigilo::ui
