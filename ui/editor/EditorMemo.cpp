#include "ui/editor/EditorMemo.h"

#include "document/TextCodec.h"
#include "document/Utf8.h"
#include "ui/SecretText.h"
#include "ui/editor/BlockRows.h"
#include "ui/editor/EditorLayout.h"
#include "ui/editor/LineNavigation.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>
#include <string_view>

namespace sigilo::ui {
namespace {

// Control characters come from keys such as Enter or Backspace, which the
// editor handles itself and never inserts as text.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool IsLineBreak(char16_t c) { return c == u'\n'; }

QTextCursor::MoveMode SelectingOrMoving(const QKeyEvent* e, QKeySequence::StandardKey select)
{
    return e->matches(select) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
}

} // namespace

QString RefusedNote(char32_t character, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        // Only what stands for no byte: a control character (its byte is
        // written as its picture), a line or paragraph separator, half a pair.
        const std::string name = utf8::CharacterName(character);
        return QStringLiteral("Un documento UTF-8 no admite %1: no se ha insertado el texto")
            .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    const char32_t one[] = {character};
    const QString code = QString::number(static_cast<uint>(character), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral("Sigilo solo admite caracteres de Windows-1252 y «%1» (U+%2) no lo es: no se ha "
                          "insertado el texto")
        .arg(QString::fromUcs4(one, 1), code);
}

std::optional<char32_t> EditorMemo::Unencodable(const QString& text, bool (*skip)(char16_t)) const
{
    const std::size_t at = codec::FindUnencodable(encoding_, Utf16(text), skip);
    if (at == std::u16string_view::npos)
        return std::nullopt;
    const auto i = static_cast<qsizetype>(at);
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

EditorMemo::EditorMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new EditorLayout(doc));
    setDocument(doc);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

bool EditorMemo::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* ke = static_cast<QKeyEvent*>(e);
        if (windowKeys_.contains(QKeySequence(ke->keyCombination()))) {
            e->ignore(); // let the menu's shortcut have it
            return true;
        }
    }
    return QPlainTextEdit::event(e);
}

void EditorMemo::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::InsertLineSeparator)) {
        // Shift+Enter would insert a line separator, a break with no byte:
        // make it an ordinary line break.
        QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, QStringLiteral("\r"));
        keyPressEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    if (KeyAtJoin(e) || WordKeyAtRow(e)) {
        e->accept();
        return;
    }
    if (const auto refused = isReadOnly() ? std::nullopt : Unencodable(e->text(), IsControl)) {
        e->accept();
        emit CharactersRefused(*refused);
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

template <typename Paint>
void EditorMemo::ForEachVisibleBlock(const QRect& area, Paint paint) const
{
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > area.bottom())
            return;
        paint(block, box);
    }
}

void EditorMemo::PaintSelectedBreaks(const QRect& area)
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    QPainter painter(viewport());
    const QBrush brush = palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    ForEachVisibleBlock(area, [&](const QTextBlock& block, const QRectF& box) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int at = block.position() + line.textStart() + line.textLength() - 1; // the row's break
            if (at >= from && at < to)
                painter.fillRect(QRectF(box.left() + line.naturalTextRect().right(), box.top() + line.y(),
                                        line.height() / 4, line.height()),
                                 brush);
        }
    });
}

void EditorMemo::paintEvent(QPaintEvent* e)
{
    PaintSelectedBreaks(e->rect()); // under the text and the cursor
    QPlainTextEdit::paintEvent(e);
    // A soft hyphen (byte 0xAD) takes no width, nor does U+FFFC, which Qt
    // keeps for an object (a UTF-8 document may hold it): a short mark under
    // the baseline shows where each stands, so every character can be seen.
    const auto unseen = [](QChar c) { return c == QChar(0x00AD) || c == QChar::ObjectReplacementCharacter; };
    QPainter painter(viewport());
    QColor mark = palette().color(QPalette::Text);
    mark.setAlphaF(0.6F);
    const QFontMetricsF metrics(font());
    painter.setPen(QPen(mark, std::max(1.0, metrics.lineWidth() * 1.5)));
    const qreal half = metrics.horizontalAdvance(u'-') / 3.0;
    ForEachVisibleBlock(e->rect(), [&](const QTextBlock& block, const QRectF& box) {
        const QString text = block.text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!unseen(text[i]))
                continue;
            const QTextLine line = block.layout()->lineForTextPosition(static_cast<int>(i));
            if (!line.isValid())
                continue;
            const qreal x = box.left() + line.cursorToX(static_cast<int>(i));
            const qreal y = box.top() + line.y() + line.ascent() + line.descent() / 2;
            painter.drawLine(QPointF(x - half, y), QPointF(x + half, y));
        }
    });
}

void EditorMemo::mouseDoubleClickEvent(QMouseEvent* e)
{
    QPlainTextEdit::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton) {
        // Qt's word goes over a row's break as over a space: the word is
        // kept to the row clicked, and a row without one selects nothing.
        const QTextCursor at = cursorForPosition(e->position().toPoint());
        const QTextCursor row = RowUnder(at);
        QTextCursor word = textCursor();
        const int from = std::max(word.selectionStart(), row.selectionStart());
        const int to = std::min(word.selectionEnd(), row.selectionEnd());
        if (from != word.selectionStart() || to != word.selectionEnd()) {
            word = at;
            if (from < to) {
                word.setPosition(from);
                word.setPosition(to, QTextCursor::KeepAnchor);
            }
            setTextCursor(word);
        }
        sinceDoubleClick_.start();
        doubleClickAt_ = e->position().toPoint();
    }
}

void EditorMemo::mousePressEvent(QMouseEvent* e)
{
    QPlainTextEdit::mousePressEvent(e);
    const bool third = e->button() == Qt::LeftButton && sinceDoubleClick_.isValid() &&
                       sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
                       (e->position().toPoint() - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
    sinceDoubleClick_.invalidate();
    lineAnchor_ = QTextCursor();
    if (third) {
        lineAnchor_ = LineUnder(cursorForPosition(e->position().toPoint()));
        setTextCursor(lineAnchor_);
    }
}

void EditorMemo::mouseMoveEvent(QMouseEvent* e)
{
    QPlainTextEdit::mouseMoveEvent(e);
    if (lineAnchor_.isNull() || !(e->buttons() & Qt::LeftButton))
        return;
    const QTextCursor under = LineUnder(cursorForPosition(e->position().toPoint()));
    QTextCursor lines(document());
    if (under.selectionStart() < lineAnchor_.selectionStart()) {
        lines.setPosition(lineAnchor_.selectionEnd());
        lines.setPosition(under.selectionStart(), QTextCursor::KeepAnchor);
    } else {
        lines.setPosition(lineAnchor_.selectionStart());
        lines.setPosition(under.selectionEnd(), QTextCursor::KeepAnchor);
    }
    setTextCursor(lines);
}

void EditorMemo::mouseReleaseEvent(QMouseEvent* e)
{
    QPlainTextEdit::mouseReleaseEvent(e);
    lineAnchor_ = QTextCursor();
}

bool EditorMemo::WordKeyAtRow(QKeyEvent* e)
{
    struct WordKey {
        QKeySequence::StandardKey key;
        bool back;
        QTextCursor::MoveMode mode;
        bool erase;
    };
    static constexpr WordKey kKeys[] = {
        {QKeySequence::MoveToPreviousWord, true, QTextCursor::MoveAnchor, false},
        {QKeySequence::MoveToNextWord, false, QTextCursor::MoveAnchor, false},
        {QKeySequence::SelectPreviousWord, true, QTextCursor::KeepAnchor, false},
        {QKeySequence::SelectNextWord, false, QTextCursor::KeepAnchor, false},
        {QKeySequence::DeleteStartOfWord, true, QTextCursor::KeepAnchor, true},
        {QKeySequence::DeleteEndOfWord, false, QTextCursor::KeepAnchor, true},
    };
    const auto* word =
        std::find_if(std::begin(kKeys), std::end(kKeys), [e](const WordKey& k) { return e->matches(k.key); });
    QTextCursor c = textCursor();
    if (word == std::end(kKeys) || (word->erase && (isReadOnly() || c.hasSelection())))
        return false;
    // Qt's own move is right unless a row's break lies on the way.
    const QTextBlock block = c.block();
    const QTextCursor row = RowUnder(c);
    const int from = c.position();
    QTextCursor moved = c;
    moved.movePosition(word->back ? QTextCursor::PreviousWord : QTextCursor::NextWord);
    int to = moved.position();
    if (word->back) {
        if (row.selectionStart() == block.position())
            return false;
        to = from == row.selectionStart() ? from - 1 : std::max(to, row.selectionStart());
    } else {
        if (row.selectionEnd() == block.position() + block.length() - 1)
            return false;
        to = from == row.selectionEnd() ? from + 1 : std::min(to, row.selectionEnd());
    }
    c.setPosition(to, word->mode);
    if (word->erase)
        c.removeSelectedText();
    setTextCursor(c);
    ensureCursorVisible();
    return true;
}

bool EditorMemo::KeyAtJoin(QKeyEvent* e)
{
    QTextCursor c = textCursor();
    // The place between the two blocks is one place of the line: the keys
    // act as they would inside it.
    const bool startOfJoin = AtJoinStart(c);
    const bool endOfJoin = AtJoinEnd(c);
    const bool editable = !isReadOnly();

    if (editable && e->matches(QKeySequence::InsertParagraphSeparator)) {
        // Qt's own break gives the new block this one's format, continuing a line.
        if (!c.hasSelection() && !endOfJoin && !ContinuesLine(c.block()))
            return false;
        InsertLineBreak(c);
    } else if (editable && !c.hasSelection() && startOfJoin && e->key() == Qt::Key_Backspace &&
               !(e->modifiers() & ~Qt::ShiftModifier)) {
        c.beginEditBlock();
        c.movePosition(QTextCursor::PreviousCharacter);
        c.deletePreviousChar();
        c.endEditBlock();
    } else if (editable && !c.hasSelection() && endOfJoin && e->matches(QKeySequence::Delete)) {
        c.beginEditBlock();
        c.movePosition(QTextCursor::NextCharacter);
        c.deleteChar();
        c.endEditBlock();
    } else if (startOfJoin && (e->matches(QKeySequence::SelectPreviousChar) ||
                               (!c.hasSelection() && e->matches(QKeySequence::MoveToPreviousChar)))) {
        c.movePosition(QTextCursor::PreviousCharacter, SelectingOrMoving(e, QKeySequence::SelectPreviousChar), 2);
    } else if (endOfJoin && (e->matches(QKeySequence::SelectNextChar) ||
                             (!c.hasSelection() && e->matches(QKeySequence::MoveToNextChar)))) {
        c.movePosition(QTextCursor::NextCharacter, SelectingOrMoving(e, QKeySequence::SelectNextChar), 2);
    } else {
        return false;
    }
    setTextCursor(c);
    ensureCursorVisible();
    return true;
}

void EditorMemo::inputMethodEvent(QInputMethodEvent* e)
{
    const QString commit = e->commitString();
    if (HoldsEditorBreaks(commit)) {
        // A line or paragraph separator from an input method is a line break.
        QInputMethodEvent plain(e->preeditString(), e->attributes());
        plain.setCommitString(AsLines(commit), e->replacementStart(), e->replacementLength());
        inputMethodEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    if (const auto refused = Unencodable(e->commitString(), IsControl)) {
        e->accept();
        emit CharactersRefused(*refused);
        return;
    }
    if (commit.contains(u'\n') && e->preeditString().isEmpty() && e->replacementLength() == 0) {
        // Breaks as a paste makes them, which inside a long line's later
        // blocks the default would not.
        QTextCursor cursor = textCursor();
        InsertLines(cursor, commit);
        setTextCursor(cursor);
        e->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(e);
}

QMimeData* EditorMemo::createMimeDataFromSelection() const
{
    // The exact characters: the default would turn U+00A0 (byte 0xA0) into
    // a space, and a copied enciphered text would decipher wrong.
    auto* mime = new QMimeData;
    mime->setText(SelectedLines(textCursor()));
    for (const auto& [format, bytes] : copyMarks_)
        mime->setData(format, bytes);
    return mime;
}

bool EditorMemo::canInsertFromMimeData(const QMimeData* source) const { return source->hasText() || source->hasUrls(); }

bool EditorMemo::OpenedAsFile(const QMimeData* source)
{
    // A file from a file manager is opened, not inserted as its name.
    if (!source->hasUrls() || source->urls().isEmpty() || !source->urls().constFirst().isLocalFile())
        return false;
    emit FileDropped(source->urls().constFirst().toLocalFile());
    return true;
}

void EditorMemo::dropEvent(QDropEvent* e)
{
    // Not through the editor's own drop, whose empty edit would mark the
    // document modified and make the open ask to save it.
    if (!OpenedAsFile(e->mimeData())) {
        QPlainTextEdit::dropEvent(e);
        return;
    }
    QDragLeaveEvent leave; // takes the drop mark away
    QPlainTextEdit::dragLeaveEvent(&leave);
    e->acceptProposedAction();
}

void EditorMemo::insertFromMimeData(const QMimeData* source)
{
    if (OpenedAsFile(source))
        return;
    if (!source->hasText())
        return;
    const QString text = AsLines(source->text());
    if (const auto refused = Unencodable(text, IsLineBreak)) {
        emit CharactersRefused(*refused);
        return;
    }
    QTextCursor cursor = textCursor();
    InsertLines(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace sigilo::ui
