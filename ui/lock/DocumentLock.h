#pragma once

#include "document/FileShape.h"

#include <QObject>

#include <functional>

class QPlainTextEdit;

namespace sigilo::ui {

class DialogGate;
class LockPanel;
class ProtectedDocument;

// Locks the open protected document and unlocks it again. Locked, the
// editor is empty with no undo history, the window shows the panel, and the
// text with its changes is held only as the protected file it would be
// saved as; unlocking gives back the text, the cursor, the selection and
// the scroll position. A lock asked for while a command runs shuts the
// boxes it has open and is done as soon as that command returns.
class DocumentLock final : public QObject {
    Q_OBJECT
public:
    // What the lock needs of its window.
    struct Window {
        QPlainTextEdit* editor = nullptr;
        LockPanel* panel = nullptr;
        // Shows the panel (true) or the editor, and the commands for it.
        std::function<void(bool locked)> show;
        // Runs change with the window taking no text change for the user's.
        std::function<void(const std::function<void()>& change)> silently;
        // The document's file (its encoding above all), as the text is held
        // locked: it stays the same while locked. None: Windows-1252.
        const FileShape* shape = nullptr;
    };

    DocumentLock(ProtectedDocument& document, DialogGate& gate, Window window);
    ~DocumentLock() override;

    [[nodiscard]] bool Locked() const;
    // Locks now, or once the command that runs has returned. Nothing for a
    // document that is not protected.
    void Request();

    // Held while a command of the window runs.
    class Running {
    public:
        explicit Running(DocumentLock& lock);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        DocumentLock& lock_;
    };
    [[nodiscard]] Running Command() { return Running(*this); }
    // A lock waits for the command that runs: what it asks is to stop.
    [[nodiscard]] bool Pending() const { return pending_; }

signals:
    void LockedChanged(bool locked);

private:
    void LockNow();
    void TryLock() noexcept;
    void Unlock();
    void DocumentChanged();
    [[nodiscard]] FileShape Shape() const { return window_.shape ? *window_.shape : FileShape{}; }

    ProtectedDocument& document_;
    DialogGate& gate_;
    Window window_;
    int running_ = 0;
    bool pending_ = false;
    bool shown_ = false; // the panel is shown
    // Where the user was, to be put back.
    int anchor_ = 0;
    int position_ = 0;
    int vertical_ = 0;
    int horizontal_ = 0;
};

} // namespace sigilo::ui
