#pragma once

// What the window tests of locking share: the panel's parts, typing into
// it, the place in the editor that unlocking must give back, and a lock
// that comes during a key derivation.
#include "tests/support/UiTestUtil.h"

#include "ui/document/Background.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <semaphore>

inline QLineEdit* LockField(const Harness& h) { return Part<QLineEdit>(*h.form, "LockPassphrase"); }
inline QLabel* LockMessage(const Harness& h) { return Part<QLabel>(*h.form, "LockMessage"); }
inline QPushButton* UnlockButton(const Harness& h) { return Part<QPushButton>(*h.form, "UnlockButton"); }

// Types s into the panel's field key by key.
inline void TypeIntoPanel(const Harness& h, const QString& s)
{
    QLineEdit* field = LockField(h);
    for (const QChar c : s) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Locked: the panel alone, the editor empty with no undo, Bloquear off.
inline bool ShowsOnlyThePanel(const Harness& h)
{
    return h.form->Locked() && !h.memo()->isVisible() && Part<QWidget>(*h.form, "LockPanel")->isVisible() &&
           Part<QLabel>(*h.form, "LockTitle")->text() == QStringLiteral("Documento bloqueado") &&
           LockField(h)->echoMode() == QLineEdit::Password && h.text().isEmpty() &&
           !h.memo()->document()->isUndoAvailable() && !h.memo()->document()->isRedoAvailable() &&
           !Action(*h.form, "Bloquear1")->isEnabled();
}

// Where the user was in the editor.
struct Place {
    int anchor, position, scroll;
    bool operator==(const Place&) const = default;
};
inline Place PlaceOf(const Harness& h)
{
    return {h.memo()->textCursor().anchor(), h.memo()->textCursor().position(), h.memo()->verticalScrollBar()->value()};
}

// Somewhere a user might be in a long document: a selection over a few
// lines, scrolled down.
inline void SelectAndScroll(const Harness& h)
{
    QTest::keyClick(h.memo(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(h.memo(), Qt::Key_Down);
    QTest::keyClick(h.memo(), Qt::Key_Right);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(h.memo(), Qt::Key_Down, Qt::ShiftModifier);
    h.memo()->verticalScrollBar()->setValue(25);
    h.idle();
}

// Key work in the background whose first derivation gets a lock asked for
// before it runs, as a desktop's signal would; derivations counts them.
inline sigilo::ui::KeyWork LockDuringTheFirstDerivation(Harness*& harness, int& derivations)
{
    sigilo::ui::KeyWork work = FastKeys();
    work.run = [&harness, &derivations](QWidget* window, const std::function<void()>& derive) {
        ++derivations;
        std::binary_semaphore locked(0);
        QTimer::singleShot(0, window, [&] {
            if (derivations == 1) // the command's, not the unlock's
                harness->form->LockDocument();
            locked.release();
        });
        sigilo::ui::RunInBackground(window, [&] {
            locked.acquire();
            derive();
        });
    };
    return work;
}
