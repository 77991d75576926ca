#pragma once

#include "document/CipherRun.h"
#include "ui/editor/BlockRows.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

class QPlainTextEdit;

// The editor's text as bytes and back: one character per byte (see
// TextCodec.h), the document's lines as BlockRows.h reads and writes them.
namespace sigilo::ui {

// The editor's lines as the file form writes them. Throws Failure if some
// character has no byte, which the editor never lets in.
[[nodiscard]] std::string FileBytes(const QPlainTextEdit& memo);
// The editor text for a file's bytes, lines separated by '\n'.
[[nodiscard]] QString TextFromFile(std::string_view bytes);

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
    EditorContent content_; // as read, and where its lines go on in the next block
    std::size_t count_;
    qsizetype pos_ = 0; // the end of the last line read
    std::size_t next_ = 0;
    std::string line_; // the last line read
    QString out_;
};

} // namespace sigilo::ui
