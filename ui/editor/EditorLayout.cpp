#include "ui/editor/EditorLayout.h"

#include "ui/editor/BlockRows.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace sigilo::ui {
namespace {

// Sets the line count of the blocks from first to last to their rows.
void CountRows(const QTextBlock& first, const QTextBlock& last)
{
    const int end = last.isValid() ? std::max(first.position(), last.position()) : INT_MAX;
    for (QTextBlock b = first; b.isValid() && b.position() <= end; b = b.next())
        b.setLineCount(b.isVisible() ? RowCount(b) : 0);
}

} // namespace

EditorLayout::EditorLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
{
    // A new width (the window resized) lays every block out again, and Qt
    // counts one row a block until each is laid out; it says so by update.
    connect(this, &QAbstractTextDocumentLayout::update, this, &EditorLayout::RecountWhenLost);
}

void EditorLayout::RecountWhenLost()
{
    const QTextDocument* doc = document();
    if (changing_ || doc->lineCount() == rows_)
        return;
    CountRows(doc->firstBlock(), QTextBlock());
    rows_ = doc->lineCount();
    emit documentSizeChanged(documentSize());
}

QSizeF EditorLayout::documentSize() const
{
    const QSizeF size = QPlainTextDocumentLayout::documentSize();
    return {std::max(size.width(), widest_), size.height()};
}

void EditorLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const QTextDocument* doc = document();
    const int count = doc->blockCount();
    const QTextBlock first = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(std::max(0, from + charsAdded - 1));
    const bool oneBlock = count == blocks_ && first.isValid() && first == last && first.layout()->lineCount() > 0 &&
                          first.isVisible() && charsRemoved < first.length() && charsAdded < first.length();
    const bool sameText = count == blocks_ && doc->revision() == revision_;
    blocks_ = count;
    revision_ = doc->revision();
    if (oneBlock && LayOutRows(first)) {
        emit updateBlock(first);
        return;
    }
    // A break put in splits a block: what follows it is in the next one.
    // The same text (a new font) keeps its rows.
    const int rows = doc->lineCount();
    if (!sameText)
        CountRows(first, doc->findBlock(from + charsAdded));
    changing_ = true;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    changing_ = false;
    rows_ = doc->lineCount();
    // Qt's layout tells a change of rows it counts itself, not these.
    if (rows_ != rows)
        emit documentSizeChanged(documentSize());
}

bool EditorLayout::LayOutRows(const QTextBlock& block)
{
    QTextLayout* layout = block.layout();
    const int rows = layout->lineCount();
    const qreal before = layout->boundingRect().height();
    const qreal margin = document()->documentMargin();
    const qreal available = layout->lineAt(0).width(); // as it was laid out before
    layout->setTextOption(document()->defaultTextOption());
    layout->beginLayout();
    qreal height = 0;
    qreal width = 0;
    int lines = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
        width = std::max(width, line.naturalTextWidth() + 2 * margin);
        ++lines;
    }
    layout->endLayout();
    if (lines != rows || layout->boundingRect().height() != before)
        return false; // the ordinary way, which sees to the heights
    if (width > documentSize().width()) {
        widest_ = width;
        emit documentSizeChanged(documentSize());
    }
    return true;
}

} // namespace sigilo::ui
