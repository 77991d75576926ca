#pragma once

#include "document/CipherRun.h"
#include "document/FileShape.h"
#include "ui/editor/BlockRows.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

class QPlainTextEdit;

// The editor's text as bytes and back, in the document's encoding (see
// TextCodec.h), the document's lines as BlockRows.h reads and writes them.
namespace sigilo::ui {

// The editor's lines as the file form writes them for a file of shape (its
// BOM, its line break, its encoding). Throws Failure if some character has
// no bytes there, which the editor never lets in.
[[nodiscard]] std::string FileBytes(const QPlainTextEdit& memo, const FileShape& shape = {});
// The editor text for the bytes of a file of shape (checked by ReadShape),
// lines separated by '\n'.
[[nodiscard]] QString TextFromFile(std::string_view bytes, const FileShape& shape = {});

// The editor as the cipher run sees it, in either encoding: each line as
// the Windows-1252 bytes of its characters (codec::CipherBytes, which throws
// NotInCp1252 for the first one without a byte), and what the cipher gives
// shown as a Windows-1252 document shows it. The written lines replace the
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
