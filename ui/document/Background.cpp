/*
 * Runs a blocking piece of work on a worker thread while the calling thread keeps its event loop
 * turning, with user input filtered away application-wide and a wait cursor shown. The worker's
 * exception is carried back and rethrown on the calling thread once the thread is joined. RunBusy
 * wraps any runner with a busy flag and a notification, both set before the run and cleared after
 * it on the normal and the throwing path alike.
 */
#include "ui/document/Background.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace sigilo::ui {
namespace {

// Takes the user's input away from every window of the program while work
// runs. A window's close request still comes through, so it can say why it
// waits; painting, resizing and timers go on.
class HoldInput final : public QObject {
public:
    // Installed on the application object, the filter sees events for every object before they are
    // delivered; the destructor removes it when the holder goes out of scope.
    HoldInput() { QCoreApplication::instance()->installEventFilter(this); }
    ~HoldInput() override { QCoreApplication::instance()->removeEventFilter(this); }
    HoldInput(const HoldInput&) = delete;
    HoldInput& operator=(const HoldInput&) = delete;

    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        // Returning true swallows the event; anything not listed, such as close requests and paint
        // events, passes on.
        case QEvent::Drop: return true;
        default: return false;
        }
    }
};

} // namespace

void RunInBackground(QWidget* window, const std::function<void()>& work)
{
    QEventLoop loop;
    // Written by the worker and read by this thread's loop, hence atomic.
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    const HoldInput hold;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // Kept for the calling thread; it is read only after join, so it needs no lock.
            failure = std::current_exception();
        }
        // Set before the wake-up is posted, so when the wait returns the loop condition already
        // sees it.
        done = true;
        // Posts an event to loop, which lives on the calling thread, so the blocked
        // WaitForMoreEvents wakes even when nothing else arrives.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    while (!done)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    QCoreApplication::sendPostedEvents(&loop); // the quit posted to it
    QGuiApplication::restoreOverrideCursor();
    if (window)
        window->update();
    if (failure)
        std::rethrow_exception(failure);
}

void RunBusy(const KeyRunner& run, QWidget* window, bool& busy, const std::function<void(bool)>& said,
             const std::function<void()>& work)
{
    // busy is true for the whole call to run, and said hears true and then false exactly once,
    // whether work returns or throws.
    busy = true;
    said(true);
    try {
        run(window, work);
    } catch (...) {
        busy = false;
        said(false);
        throw;
    }
    busy = false;
    said(false);
}

} // namespace sigilo::ui
