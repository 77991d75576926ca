#include "ui/lock/DocumentLock.h"

#include "document/Failure.h"
#include "ui/SecretText.h"
#include "ui/dialogs/DialogGate.h"
#include "ui/document/ProtectedDocument.h"
#include "ui/editor/EditorText.h"
#include "ui/lock/LockPanel.h"
#include "ui/lock/SecretCopies.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

namespace sigilo::ui {

DocumentLock::DocumentLock(ProtectedDocument& document, DialogGate& gate, Window window)
    : document_(document), gate_(gate), window_(std::move(window))
{
    connect(&document_, &ProtectedDocument::Changed, this, &DocumentLock::DocumentChanged);
    connect(window_.panel, &LockPanel::UnlockAsked, this, &DocumentLock::Unlock);
}

DocumentLock::~DocumentLock() = default;

bool DocumentLock::Locked() const { return document_.Locked(); }

DocumentLock::Running::Running(DocumentLock& lock) : lock_(lock) { ++lock_.running_; }

DocumentLock::Running::~Running()
{
    if (--lock_.running_ > 0 || !lock_.pending_)
        return;
    lock_.pending_ = false;
    lock_.TryLock();
    lock_.gate_.Reopen();
}

void DocumentLock::Request()
{
    if (Locked())
        return;
    if (running_ > 0) {
        // A derivation that runs may make the document a protected one; a
        // document that cannot be locked keeps its boxes.
        if (document_.Lockable() || document_.Busy()) {
            pending_ = true;
            gate_.Shut();
        }
        return;
    }
    TryLock();
}

void DocumentLock::TryLock() noexcept
{
    try {
        LockNow();
    } catch (...) {
        // Not even the text could be sealed: it stays in the editor.
    }
}

void DocumentLock::LockNow()
{
    if (!document_.Lockable())
        return;
    // No box stays open over a locked window, a find box included.
    gate_.Shut();
    gate_.Reopen();
    QPlainTextEdit& editor = *window_.editor;
    const QTextCursor cursor = editor.textCursor();
    anchor_ = cursor.anchor();
    position_ = cursor.position();
    vertical_ = editor.verticalScrollBar()->value();
    horizontal_ = editor.horizontalScrollBar()->value();
    document_.Lock(WipedBytes(FileBytes(editor, Shape())));
    if (!Locked())
        return; // the text stays where it is
    window_.silently([&] { editor.clear(); });
    editor.document()->clearUndoRedoStacks();
    ClearSecretCopies();
    window_.panel->Reset();
    if (const auto& key = document_.UnlockKeyFile())
        window_.panel->Ask(key->path, key->withPassphrase);
    else
        window_.panel->Ask();
    shown_ = true;
    window_.show(true);
    window_.panel->setFocus();
    emit LockedChanged(true);
}

void DocumentLock::Unlock()
{
    if (!Locked() || running_ > 0)
        return;
    const Running running(*this);
    QString typed = window_.panel->TakePassphrase();
    std::optional<protect::SecureBytes> plain;
    QString why;
    shown_ = false; // the document back is no other one
    try {
        plain = document_.Unlock(typed);
    } catch (const Failure&) {
        // The held file or its key file does not open: said, and nothing
        // is lost.
        why = QString::fromStdString(CurrentFailureMessage());
    }
    WipeText(typed);
    if (!plain) {
        shown_ = true;
        window_.panel->SayWrong(why);
        return;
    }
    QPlainTextEdit& editor = *window_.editor;
    QString text = TextFromFile(plain->View(), Shape());
    plain->Clear();
    window_.silently([&] { SetEditorText(editor, text); });
    WipeText(text);
    editor.document()->clearUndoRedoStacks();
    QTextCursor cursor(editor.document());
    cursor.setPosition(anchor_);
    cursor.setPosition(position_, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    window_.show(false);
    editor.verticalScrollBar()->setValue(vertical_);
    editor.horizontalScrollBar()->setValue(horizontal_);
    editor.setFocus();
    emit LockedChanged(false);
}

void DocumentLock::DocumentChanged()
{
    // Another document took its place (New, Open): the editor holds it.
    if (shown_ && !Locked()) {
        shown_ = false;
        window_.panel->Reset();
        window_.show(false);
        window_.editor->setFocus();
        emit LockedChanged(false);
    }
}

} // namespace sigilo::ui
