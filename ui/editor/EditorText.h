#pragma once

#include "document/CipherRun.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QPlainTextEdit;
class QTextBlock;
class QTextBlockFormat;
class QTextCursor;

// Moving the editor's text to and from bytes: one character per byte (see
// TextCodec.h), lines as the editor's blocks, a long line's blocks joined.
namespace sigilo::ui {

// The editor lays a block out whole, again at every change to it, so a long
// line is held in blocks of about this many characters, each after the first
// marked as carrying on the line of the block before it.
inline constexpr qsizetype kSegmentLength = 512;

// Short lines share a block, one row each, parted by U+2028 (which stands
// for no byte, so it is never the text's own): a block costs the document
// more than 60 characters do. A block holds at most this many rows, and no
// more characters than a long line's block.
inline constexpr int kRowsPerBlock = 32;

// True when block carries on the line of the block before it.
[[nodiscard]] bool ContinuesLine(const QTextBlock& block);
// format, marked as carrying on the line before or as starting a line.
[[nodiscard]] QTextBlockFormat LineFormat(QTextBlockFormat format, bool continues);

// Sets the editor's text, lines separated by '\n', long lines held in
// several blocks and short ones sharing blocks. Like setPlainText, it cannot
// be undone.
void SetEditorText(QPlainTextEdit& memo, const QString& text);
// Inserts text, lines separated by '\n', at cursor as a paste does, long
// lines held in several blocks.
void InsertLines(QTextCursor& cursor, const QString& text);
// The selection's text with '\n' between its lines.
[[nodiscard]] QString SelectedLines(const QTextCursor& cursor);

// The editor's lines as the file form writes them. Throws Failure if some
// character has no byte, which the editor never lets in.
[[nodiscard]] std::string FileBytes(const QPlainTextEdit& memo);
// The editor text for a file's bytes, lines separated by '\n'.
[[nodiscard]] QString TextFromFile(std::string_view bytes);
// The editor's text with '\n' between lines, every character kept as it is.
[[nodiscard]] QString EditorText(const QPlainTextEdit& memo);
// Lines as counted in the status bar: no count for the empty line after a
// final break.
[[nodiscard]] std::size_t EditorLineCount(const QPlainTextEdit& memo);

// The document's lines separated by '\n', and where a line goes on in the
// next block (places in text, in order).
struct EditorContent {
    QString text;
    std::vector<qsizetype> joins;
};
[[nodiscard]] EditorContent ReadEditorContent(const QPlainTextEdit& memo);
// The editor's cursor position for the place at in content's text. At a
// join, the end of the block before, or with after the start of the next.
[[nodiscard]] int DocumentPosition(const EditorContent& content, qsizetype at, bool after);
// The place in content's text for an editor cursor position.
[[nodiscard]] qsizetype TextPosition(const EditorContent& content, int position);
// A cursor that selects the document line at cursor's position with its
// break, if it has one.
[[nodiscard]] QTextCursor LineUnder(const QTextCursor& cursor);
// A cursor that selects the row of a block at cursor's position, without
// its break.
[[nodiscard]] QTextCursor RowUnder(const QTextCursor& cursor);
// The 1-based document line of the cursor.
[[nodiscard]] std::size_t CursorLine(const QPlainTextEdit& memo);
// The cursor at the start of document line (1-based), or of the last line.
void MoveToLine(QPlainTextEdit& memo, std::size_t line);

// The editor as the cipher run sees it. The written lines replace the
// editor's text in one change at Commit, which keeps the cursor, the
// selection and the scroll position, and cannot be undone.
class MemoLineStore final : public LineStore {
public:
    explicit MemoLineStore(QPlainTextEdit& memo);
    [[nodiscard]] std::size_t LineCount() const override { return count_; }
    std::string_view ReadLine(std::size_t index) override;
    void WriteLine(std::size_t index, std::string_view line) override;
    void Commit() override;

private:
    QPlainTextEdit& memo_;
    QString text_;                 // lines separated by '\n'
    std::vector<qsizetype> joins_; // where text_ goes on in the next block
    std::size_t count_;
    qsizetype pos_ = 0; // the end of the last line read
    std::size_t next_ = 0;
    std::string line_; // the last line read
    QString out_;
};

} // namespace sigilo::ui
