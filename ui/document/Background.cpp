#include "ui/document/Background.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace sigilo::ui {

void RunInBackground(QWidget* window, const std::function<void()>& work)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Paints and timers go on; clicks and keys wait until the work is done.
    while (!done)
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    QCoreApplication::sendPostedEvents(&loop); // the quit posted to it
    QGuiApplication::restoreOverrideCursor();
    if (window)
        window->update();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace sigilo::ui
