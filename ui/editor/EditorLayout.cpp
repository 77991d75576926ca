#include "ui/editor/EditorLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace sigilo::ui {

EditorLayout::EditorLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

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
    const bool oneRow = count == blocks_ && first.isValid() && first == last && first.layout()->lineCount() > 0 &&
                        first.isVisible() && charsRemoved < first.length() && charsAdded < first.length();
    blocks_ = count;
    if (oneRow && LayOutRow(first)) {
        emit updateBlock(first);
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

bool EditorLayout::LayOutRow(const QTextBlock& block)
{
    QTextLayout* layout = block.layout();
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
    if (lines != 1 || layout->boundingRect().height() != before)
        return false; // the ordinary way, which sees to the heights
    if (width > documentSize().width()) {
        widest_ = width;
        emit documentSizeChanged(documentSize());
    }
    return true;
}

} // namespace sigilo::ui
