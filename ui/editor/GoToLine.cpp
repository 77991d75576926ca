/*
 * Asks for a document line through the dialogs and moves the cursor to the start of the line
 * given.
 */
#include "ui/editor/GoToLine.h"

#include "ui/dialogs/Dialogs.h"
#include "ui/editor/BlockRows.h"
#include "ui/editor/LineNavigation.h"

#include <QPlainTextEdit>

#include <algorithm>

namespace sigilo::ui {

void GoToLine(QPlainTextEdit& memo, Dialogs& dialogs, QWidget* parent)
{
    // At least one line, so an empty editor still offers the range 1 to 1.
    const std::size_t count = std::max<std::size_t>(EditorLineCount(memo), 1);
    const std::size_t current = std::min(CursorLine(memo), count);
    if (const std::optional<std::size_t> line = dialogs.InputLineNumber(parent, current, count))
        MoveToLine(memo, std::clamp<std::size_t>(*line, 1, count));
}

} // namespace sigilo::ui
