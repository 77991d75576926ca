/*
 * Finds and replaces text in the editor through a FindBox dialog whose buttons are wired to Next,
 * Previous, Replace and ReplaceAll. Each action reads the editor into one flat text with '\n'
 * between lines and a list of joins, searches that text, and maps each match back to editor
 * positions with DocumentPosition. A search starts just past the current selection and wraps once
 * over the whole text. Replacements go in through InsertLines, so long replacement lines are again
 * held in several blocks, and a replacement the document's encoding cannot hold is refused before
 * anything changes.
 */
#include "ui/editor/EditorFind.h"

#include "document/TextCodec.h"
#include "ui/SecretText.h"
#include "ui/dialogs/FindBox.h"
#include "ui/editor/BlockRows.h"
#include "ui/editor/EditorMemo.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <optional>
#include <utility>

namespace sigilo::ui {
namespace {

const QString kNotFound = QStringLiteral("No se ha encontrado el texto buscado");
const QString kWrappedToStart = QStringLiteral("Búsqueda continuada desde el principio del documento");
const QString kWrappedToEnd = QStringLiteral("Búsqueda continuada desde el final del documento");
const QString kReplacementRefused =
    QStringLiteral("El texto de reemplazo tiene caracteres que Sigilo no admite: no se ha reemplazado nada");

// True when FindUnencodable reports npos, meaning the encoding can hold every character of text.
bool Encodable(Encoding encoding, const QString& text)
{
    return codec::FindUnencodable(encoding, Utf16(text)) == std::u16string_view::npos;
}

// Puts cursor over the match, in the document's positions.
void SetOver(QTextCursor& cursor, const EditorContent& content, Match m)
{
    // The start takes after=true and the end after=false, so a match never takes in a join's block
    // edge. With joins {512}, a match 512..520 becomes 513..521, and 500..512 becomes 500..512.
    cursor.setPosition(DocumentPosition(content, m.from, true));
    cursor.setPosition(DocumentPosition(content, m.to, false), QTextCursor::KeepAnchor);
}

} // namespace

EditorFind::EditorFind(EditorMemo& memo, QWidget* window)
    : QObject(window), memo_(memo), window_(window), box_(new FindBox(window))
{
    connect(box_, &FindBox::FindNext, this, &EditorFind::Next);
    connect(box_, &FindBox::FindPrevious, this, &EditorFind::Previous);
    connect(box_, &FindBox::Replace, this, &EditorFind::Replace);
    connect(box_, &FindBox::ReplaceAll, this, &EditorFind::ReplaceAll);
    // Closed, the box leaves the match selected and the editor ready to type.
    connect(box_, &QDialog::finished, this, [this] {
        window_->activateWindow();
        memo_.setFocus();
    });
}

void EditorFind::Show(bool replace)
{
    // The selection, when it is on one line, is the text to find.
    const QString selected = SelectedLines(memo_.textCursor());
    if (!selected.isEmpty() && !selected.contains(u'\n'))
        box_->SetText(selected);
    box_->Open(replace);
}

FindQuery EditorFind::Query() const { return {box_->Text(), box_->MatchCase(), box_->WholeWord()}; }

void EditorFind::Find(bool backward)
{
    // With nothing to find, the box is shown instead of searching.
    const FindQuery query = Query();
    if (query.text.isEmpty()) {
        ShowFind();
        return;
    }
    const EditorContent content = ReadEditorContent(memo_);
    const QTextCursor cursor = memo_.textCursor();
    // Forward starts at the selection's end and backward at its start, so the match already
    // selected is passed over.
    Match m = backward ? FindBackward(content.text, query, TextPosition(content, cursor.selectionStart()))
                       : FindForward(content.text, query, TextPosition(content, cursor.selectionEnd()));
    bool wrapped = false;
    if (!m.Found()) {
        // The second try covers the whole text, so a match found now may be the one selected, and
        // its message still says the search wrapped.
        m = backward ? FindBackward(content.text, query, content.text.size()) : FindForward(content.text, query, 0);
        wrapped = true;
    }
    if (!m.Found()) {
        emit Said(kNotFound);
        return;
    }
    Select(content, m);
    // When the search did not wrap, an empty message is emitted.
    emit Said(wrapped ? (backward ? kWrappedToEnd : kWrappedToStart) : QString());
}

void EditorFind::Select(const EditorContent& content, Match m)
{
    QTextCursor cursor(memo_.document());
    SetOver(cursor, content, m);
    memo_.setTextCursor(cursor);
    memo_.ensureCursorVisible();
}

bool EditorFind::Editable() const { return !memo_.isReadOnly(); }

std::optional<std::pair<FindQuery, QString>> EditorFind::ReplaceQuery()
{
    FindQuery query = Query();
    // With nothing to find or a read-only editor, nothing happens and no message is given.
    if (query.text.isEmpty() || !Editable())
        return std::nullopt;
    QString replacement = box_->Replacement();
    if (!Encodable(memo_.TextEncoding(), replacement)) {
        emit Said(kReplacementRefused);
        return std::nullopt;
    }
    return std::pair{std::move(query), std::move(replacement)};
}

void EditorFind::Replace()
{
    const auto asked = ReplaceQuery();
    if (!asked)
        return;
    const auto& [query, replacement] = *asked;
    const EditorContent content = ReadEditorContent(memo_);
    QTextCursor cursor = memo_.textCursor();
    // Only a selection that is exactly a match is replaced; otherwise Replace just moves to the
    // next match.
    if (cursor.hasSelection() && IsMatch(content.text, query, TextPosition(content, cursor.selectionStart()),
                                         TextPosition(content, cursor.selectionEnd()))) {
        InsertLines(cursor, replacement);
        memo_.setTextCursor(cursor);
    }
    Next();
}

void EditorFind::ReplaceAll()
{
    const auto asked = ReplaceQuery();
    if (!asked)
        return;
    const auto& [query, replacement] = *asked;
    const EditorContent content = ReadEditorContent(memo_);
    // All matches are found once, in the unchanged text, so each one's document position comes
    // from that same content.
    const std::vector<Match> all = FindAll(content.text, query);
    if (all.empty()) {
        emit Said(kNotFound);
        return;
    }
    // From the last to the first, so the places before stay where they were;
    // one edit, one Undo.
    QTextCursor cursor(memo_.document());
    cursor.beginEditBlock();
    // Counts k down from size-1 to 0 without wrapping the unsigned index.
    for (std::size_t k = all.size(); k-- > 0;) {
        SetOver(cursor, content, all[k]);
        InsertLines(cursor, replacement);
    }
    cursor.endEditBlock();
    // The cursor is left just after the replacement of the first match.
    memo_.setTextCursor(cursor);
    emit Said(all.size() == 1 ? QStringLiteral("Se ha reemplazado 1 coincidencia")
                              : QStringLiteral("Se han reemplazado %1 coincidencias").arg(all.size()));
}

void EditorFind::Forget() { box_->Wipe(); }

} // namespace sigilo::ui
