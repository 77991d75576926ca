#pragma once

#include <QPlainTextDocumentLayout>

namespace sigilo::ui {

// The editor's layout. An edit inside one row is laid out here, and the
// document's width only ever grows: Qt's own layout, when the widest row
// shrinks, looks at every row of the document for the next widest, and
// makes a layout for each one it has not shown (hundreds of milliseconds
// and several times the file's memory in a document of many lines).
//
// Every block's line count is kept as its rows (see BlockRows.h), laid out
// or not, so the document counts its rows.
class EditorLayout final : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit EditorLayout(QTextDocument* document);

    [[nodiscard]] QSizeF documentSize() const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays block out again in as many rows as before; false when its rows
    // or its height changed.
    bool LayOutRows(const QTextBlock& block);
    // Counts every block's rows again when something counted them otherwise.
    void RecountWhenLost();

    int blocks_ = 0;
    int rows_ = 1;          // as last counted
    int revision_ = -1;     // the document's, at the last change
    bool changing_ = false; // inside documentChanged
    qreal widest_ = 0;
};

} // namespace sigilo::ui
