#pragma once

#include "ui/editor/TextSearch.h"

#include <QObject>

#include <optional>
#include <utility>

class QWidget;

namespace sigilo::ui {

class EditorMemo;
class FindBox;
struct EditorContent;

// Buscar, Buscar siguiente, Buscar anterior and Reemplazar in the editor's
// document lines: a match may cross the place where a long line goes on in
// the next block. Says in Said what the status bar should show.
class EditorFind final : public QObject {
    Q_OBJECT
public:
    EditorFind(EditorMemo& memo, QWidget* window);

    void ShowFind() { Show(false); }
    void ShowReplace() { Show(true); }
    // With the last text to find; the find box when there is none yet.
    void Next() { Find(false); }
    void Previous() { Find(true); }
    void Replace();
    void ReplaceAll();
    // Closes the box and wipes every text of the search (the box holds them).
    void Forget();

    [[nodiscard]] FindBox* Box() const { return box_; }

signals:
    void Said(const QString& text);

private:
    void Show(bool replace);
    void Find(bool backward);
    // What the box holds: the last text to find, whether shown or not.
    [[nodiscard]] FindQuery Query() const;
    // Selects the match at from, to in the document's lines.
    void Select(const EditorContent& content, Match m);
    [[nodiscard]] bool Editable() const;
    // The text to find and its replacement, when a replacement can be made:
    // none without a text to find, in a read-only editor, or for a
    // replacement that the document's encoding could not save (said).
    [[nodiscard]] std::optional<std::pair<FindQuery, QString>> ReplaceQuery();

    EditorMemo& memo_;
    QWidget* window_;
    FindBox* box_;
};

} // namespace sigilo::ui
