/*
 * Converts between the cursor and 1-based document lines through BlockRows' line and column
 * mapping. It also widens a cursor to a whole document line, which may span several blocks and
 * rows.
 */
#include "ui/editor/LineNavigation.h"

#include "ui/editor/BlockRows.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace sigilo::ui {

std::size_t CursorLine(const QPlainTextEdit& memo)
{
    // LineColumnAt's line is 0-based, hence the + 1.
    return LineColumnAt(*memo.document(), memo.textCursor().position()).line + 1;
}

void MoveToLine(QPlainTextEdit& memo, std::size_t line)
{
    QTextCursor cursor(memo.document());
    cursor.setPosition(PositionAt(*memo.document(), {line - 1, 0}));
    memo.setTextCursor(cursor);
    memo.centerCursor();
}

QTextCursor LineUnder(const QTextCursor& cursor)
{
    // The row's ends, carried on over the blocks of a long line.
    const QTextCursor row = RowUnder(cursor);
    QTextBlock b = cursor.block();
    int from = row.selectionStart();
    // While the selection starts at a block's start and that block continues the line, step back
    // to the start of the last row of the previous block.
    while (from == b.position() && ContinuesLine(b)) {
        b = b.previous();
        QTextCursor end(b);
        end.movePosition(QTextCursor::EndOfBlock);
        from = RowUnder(end).selectionStart();
    }
    b = cursor.block();
    int to = row.selectionEnd();
    // The block's length counts its separator, so position + length - 1 is its last position.
    // While the row ends there and the next block continues the line, extend to the end of the
    // next block's first row.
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

} // namespace sigilo::ui
