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
    return Utf16(QStringView(s).sliced(from, to - from));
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

// Lines as the status bar counts them in text with '\n' between lines.
std::size_t LinesIn(const QString& text)
{
    if (text.isEmpty())
        return 0;
    return static_cast<std::size_t>(text.count(u'\n')) + (text.endsWith(u'\n') ? 0 : 1);
}

} // namespace

std::string FileBytes(const QPlainTextEdit& memo)
{
    const QString text = ReadEditorContent(memo).text;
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

MemoLineStore::MemoLineStore(QPlainTextEdit& memo)
    : memo_(memo), content_(ReadEditorContent(memo)), count_(LinesIn(content_.text))
{
    out_.reserve(content_.text.size());
}

std::string_view MemoLineStore::ReadLine(std::size_t index)
{
    if (index != next_ || index >= count_)
        throw std::logic_error("lines must be read in order");
    if (index > 0)
        ++pos_; // past the break that ended the line before
    const QString& text = content_.text;
    const qsizetype nl = text.indexOf(u'\n', pos_);
    const qsizetype to = nl < 0 ? text.size() : nl;
    line_ = Encode(View(text, pos_, to));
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
    out_.append(QStringView(content_.text).sliced(pos_));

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
