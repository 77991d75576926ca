/*
 * Turns the editor's text into a file's bytes and a file's bytes into editor text, one line at a
 * time, in the document's encoding. MemoLineStore holds a snapshot of the editor's content taken
 * when it is built. ReadLine hands out each line as cipher bytes, and WriteLine collects lines in
 * their place. Commit then puts the collected text back into the editor through
 * WriteEditorContent. The cursor and the scroll position stay where they were.
 */
#include "ui/editor/EditorText.h"

#include "document/Failure.h"
#include "document/FileForm.h"
#include "document/TextCodec.h"
#include "ui/SecretText.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <stdexcept>
#include <string>

namespace sigilo::ui {
namespace {

std::u16string_view View(const QString& s, qsizetype from, qsizetype to)
{
    // Half-open: from is included and to is not.
    return Utf16(QStringView(s).sliced(from, to - from));
}

std::string Encode(Encoding encoding, std::u16string_view text)
{
    auto bytes = codec::EncodeLine(encoding, text);
    // A line that the encoding cannot hold stops the whole save with a Failure carrying
    // kUnsavable.
    if (!bytes)
        throw Failure({}, std::string(text::kUnsavable));
    return std::move(*bytes);
}

void AppendDecoded(QString& out, std::string_view bytes, Encoding encoding = Encoding::Windows1252)
{
    const qsizetype old = out.size();
    // The string is grown by the decoded length first, so that DecodeInto can write straight after
    // the text already there.
    out.resize(old + static_cast<qsizetype>(codec::LineLength(encoding, bytes)));
    codec::DecodeInto(encoding, bytes, reinterpret_cast<char16_t*>(out.data()) + old);
}

// Lines as the status bar counts them in text with '\n' between lines.
std::size_t LinesIn(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // "a\nb" counts 1 + 1 = 2, "a\n" counts 1, and an empty text counts 0.
    return static_cast<std::size_t>(text.count(u'\n')) + (text.endsWith(u'\n') ? 0 : 1);
}

// At least the bytes of text's characters in encoding (a control picture
// counts three for its one).
std::size_t TextSize(Encoding encoding, const QString& text)
{
    // Windows-1252 needs one byte for each UTF-16 unit.
    if (encoding == Encoding::Windows1252)
        return static_cast<std::size_t>(text.size());
    std::size_t size = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            size += 1;
        else if (c.unicode() < 0x800 || c.isSurrogate())
            size += 2; // a pair's two halves, four
        else
            size += 3;
    }
    return size;
}

} // namespace

std::string FileBytes(const QPlainTextEdit& memo, const FileShape& shape)
{
    const QString text = ReadEditorContent(memo).text;
    DocumentWriter writer(shape);
    // Leaves room for two bytes of break per line, a byte order mark and two more bytes, so the
    // writer need not grow while adding lines.
    writer.Reserve(TextSize(shape.encoding, text) + 2 * LinesIn(text) + kUtf8Bom.size() + 2);
    ForEachLine(text, [&](qsizetype from, qsizetype to, bool) {
        writer.AddLine(Encode(shape.encoding, View(text, from, to)));
    });
    return writer.Take();
}

QString TextFromFile(std::string_view bytes, const FileShape& shape)
{
    bytes = TextBytes(bytes, shape);
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    DocumentReader reader(bytes);
    std::string line;
    bool first = true;
    while (reader.Next(line)) {
        if (!first)
            text.append(u'\n');
        first = false;
        AppendDecoded(text, line, shape.encoding);
    }
    return text;
}

MemoLineStore::MemoLineStore(QPlainTextEdit& memo)
    : memo_(memo), content_(ReadEditorContent(memo)), count_(LinesIn(content_.text))
{
    out_.reserve(content_.text.size());
}

std::string_view MemoLineStore::ReadLine(std::size_t index)
{
    // Only index 0, 1, 2 and so on, each once, is accepted: pos_ just walks forward through the
    // text.
    if (index != next_ || index >= count_)
        throw std::logic_error("lines must be read in order");
    if (index > 0)
        ++pos_; // past the break that ended the line before
    const QString& text = content_.text;
    const qsizetype nl = text.indexOf(u'\n', pos_);
    const qsizetype to = nl < 0 ? text.size() : nl;
    // The line's index goes along with its characters.
    line_ = codec::CipherBytes(View(text, pos_, to), index);
    pos_ = to;
    ++next_;
    return line_;
}

void MemoLineStore::WriteLine(std::size_t index, std::string_view line)
{
    if (index > 0)
        out_.append(u'\n');
    // Lines are decoded as Windows-1252, the default encoding, whatever the document's encoding
    // is.
    AppendDecoded(out_, line);
}

void MemoLineStore::Commit()
{
    // What follows the last line read: the final break, if the text has one.
    out_.append(QStringView(content_.text).sliced(pos_));

    // The selection and scroll values are taken before the text is replaced, because replacing it
    // resets both.
    QTextCursor cursor = memo_.textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    const int h = memo_.horizontalScrollBar()->value();
    const int v = memo_.verticalScrollBar()->value();

    // Every line kept its length and its blocks, so the same positions hold
    // the same places.
    WriteEditorContent(memo_, out_, content_.joins);

    cursor = QTextCursor(memo_.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    memo_.setTextCursor(cursor);
    memo_.horizontalScrollBar()->setValue(h);
    memo_.verticalScrollBar()->setValue(v);
    out_.clear();
}

} // namespace sigilo::ui
