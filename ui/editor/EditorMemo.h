#pragma once

#include "document/FileShape.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <optional>
#include <utility>

namespace sigilo::ui {

// What the window says of a text refused for character in a document of encoding.
[[nodiscard]] QString RefusedNote(char32_t character, Encoding encoding = Encoding::Windows1252);

// The editor. Every character it holds has bytes in the document's encoding
// (see TextCodec.h): one byte each in Windows-1252. Characters without them
// are refused whether typed, pasted or dropped, and CharactersRefused is
// emitted instead, with the first such character. The window's own shortcuts
// reach the window before the editor takes them for itself.
class EditorMemo final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditorMemo(QWidget* parent = nullptr);

    void SetWindowShortcuts(QList<QKeySequence> keys) { windowKeys_ = std::move(keys); }
    // The encoding of the document it holds: what it lets in.
    void SetEncoding(Encoding encoding) { encoding_ = encoding; }
    [[nodiscard]] Encoding TextEncoding() const { return encoding_; }
    // Formats put beside the text of every copy (format, its bytes).
    void SetCopyMarks(QList<std::pair<QString, QByteArray>> marks) { copyMarks_ = std::move(marks); }

signals:
    void CharactersRefused(char32_t character);
    // A file dropped from a file manager, to be opened.
    void FileDropped(const QString& path);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // A third click selects the document's line, not Qt's block, and a drag
    // from it whole lines.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Calls paint(block, its box in the viewport) for each block in area.
    template <typename Paint>
    void ForEachVisibleBlock(const QRect& area, Paint paint) const;
    // Qt shows a selected block's end, not a row's break: shown here alike.
    void PaintSelectedBreaks(const QRect& area);
    // Emits FileDropped for a local file's URL.
    bool OpenedAsFile(const QMimeData* source);
    // Keys that meet the place where a long line goes on in the next block.
    bool KeyAtJoin(QKeyEvent* e);
    // Word keys stop at a row's break as at a block's end.
    bool WordKeyAtRow(QKeyEvent* e);
    // The first character of text that skip does not pass over and that has
    // no bytes in the encoding, or nothing.
    [[nodiscard]] std::optional<char32_t> Unencodable(const QString& text, bool (*skip)(char16_t)) const;

    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickAt_;
    QTextCursor lineAnchor_; // the line of a third click, while the button is held
    QList<QKeySequence> windowKeys_;
    QList<std::pair<QString, QByteArray>> copyMarks_;
    Encoding encoding_ = Encoding::Windows1252;
};

} // namespace sigilo::ui
