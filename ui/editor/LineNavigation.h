#pragma once

#include <cstddef>

class QPlainTextEdit;
class QTextCursor;

// Going by the document's lines, whatever blocks and rows hold them (see
// BlockRows.h).
namespace sigilo::ui {

// The 1-based document line of the cursor.
[[nodiscard]] std::size_t CursorLine(const QPlainTextEdit& memo);
// The cursor at the start of document line (1-based), or of the last line.
void MoveToLine(QPlainTextEdit& memo, std::size_t line);
// A cursor that selects the document line at cursor's position with its
// break, if it has one.
[[nodiscard]] QTextCursor LineUnder(const QTextCursor& cursor);

} // namespace sigilo::ui
