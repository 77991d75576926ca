/*
 * Tracks the time of the last user input on a boot clock and, on a timer, emits Idle once a whole
 * spell passes with no input. An application-wide event filter stamps input events, and SetSpell
 * starts or stops the timer that runs Look.
 */
#include "ui/lock/IdleWatch.h"

#include <QCoreApplication>
#include <QEvent>

#include <ctime>

namespace sigilo::ui {

std::int64_t BootTimeMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // Folds seconds and nanoseconds into milliseconds: 12 s and 345678901 ns give 12345.
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

IdleWatch::IdleWatch(BootClock clock, std::chrono::milliseconds lookEvery, QObject* parent)
    : QObject(parent), clock_(std::move(clock))
{
    look_.setInterval(lookEvery);
    connect(&look_, &QTimer::timeout, this, &IdleWatch::Look);
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatch::~IdleWatch()
{
    // instance() is null once the application object is gone, hence the check.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void IdleWatch::SetSpell(std::chrono::milliseconds spell)
{
    spell_ = spell;
    // Counting from now keeps a new spell from firing at once on idle time that has already
    // passed.
    last_ = clock_();
    if (spell_.count() > 0)
        look_.start();
    else
        look_.stop();
}

bool IdleWatch::eventFilter(QObject*, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    // Only direct input stamps the time. Events such as paint or timer events leave it as it is.
    case QEvent::TabletMove: last_ = clock_(); break;
    default: break;
    }
    // Returning false lets every event go on to its target.
    return false;
}

void IdleWatch::Look()
{
    // With a 300000 ms spell and the last input at 1000, Idle comes at the first look that reads
    // 301000 or more.
    if (spell_.count() <= 0 || clock_() - last_ < spell_.count())
        return;
    // With this reset, a user who stays away gets Idle once per spell, not once per look.
    last_ = clock_(); // said once a spell
    emit Idle();
}

} // namespace sigilo::ui
