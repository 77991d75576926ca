/*
 * Turns desktop and system D-Bus signals into LockAsked: a screen saver turning on, GNOME presence
 * going idle, the login1 session's Lock, and login1's PrepareForSleep before a suspend. The
 * session's object path is looked up asynchronously, first by process id, then by XDG_SESSION_ID.
 * HoldSleep takes or lets go of a login1 sleep delay inhibitor. The file descriptor kept in
 * sleepDelay_ is the delay itself, and dropping it lets sleep go ahead. After a wake the delay is
 * asked for again if it is still wanted.
 */
#include "ui/lock/LockSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace sigilo::ui {
namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
constexpr uint kPresenceIdle = 3;

QDBusMessage ManagerCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager, method);
}

} // namespace

LockSignals::LockSignals(QObject* parent) : QObject(parent)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    // Without a session bus, no screen saver or presence signal is heard.
    if (session.isConnected()) {
        // From any sender: another screen locker may send them too.
        for (const char* saver : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver", "org.xfce.ScreenSaver"})
            session.connect({}, {}, QLatin1String(saver), QStringLiteral("ActiveChanged"), this,
                            SLOT(ScreenSaverActive(bool)));
        // GNOME's presence status, compared with kPresenceIdle in PresenceStatus.
        session.connect({}, {}, QStringLiteral("org.gnome.SessionManager.Presence"), QStringLiteral("StatusChanged"),
                        this, SLOT(PresenceStatus(uint)));
    }
    QDBusConnection system = QDBusConnection::systemBus();
    // Without the system bus, neither sleep nor session locking is heard, and AskForDelay does
    // nothing.
    if (system.isConnected()) {
        system.connect(kLogin1, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(PrepareForSleep(bool)));
        // Listening to the session's Lock needs its object path, which only arrives in a later
        // reply.
        FindSession();
    }
}

LockSignals::~LockSignals() = default;

void LockSignals::FindSession()
{
    // This process's session, else the one the environment names.
    QDBusMessage byPid = ManagerCall(QStringLiteral("GetSessionByPID"));
    byPid << static_cast<uint>(::getpid());
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(byPid), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // deleteLater frees the watcher after this handler returns, not during it.
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // Success by process id ends the search. On an error, the environment's session id is
        // tried.
        if (!reply.isError()) {
            ListenToSession(reply.value().path());
            return;
        }
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        // With no session id either, the session's Lock is not listened to.
        if (id.isEmpty())
            return;
        QDBusMessage byId = ManagerCall(QStringLiteral("GetSession"));
        byId << id;
        auto* next = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(byId), this);
        connect(next, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* n) {
            n->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> session = *n;
            // A second failure is dropped without a word, and the other signals still work.
            if (!session.isError())
                ListenToSession(session.value().path());
        });
    });
}

void LockSignals::ListenToSession(const QString& path)
{
    QDBusConnection::systemBus().connect(kLogin1, path, QStringLiteral("org.freedesktop.login1.Session"),
                                         QStringLiteral("Lock"), this, SLOT(SessionLocked()));
}

void LockSignals::ScreenSaverActive(bool active)
{
    if (active)
        emit LockAsked();
}

void LockSignals::PresenceStatus(uint status)
{
    if (status == kPresenceIdle)
        emit LockAsked();
}

void LockSignals::SessionLocked() { emit LockAsked(); }

void LockSignals::PrepareForSleep(bool sleeping)
{
    // PrepareForSleep carries true before the machine sleeps and false once it wakes.
    if (sleeping) {
        emit LockAsked(); // the delay held is let go once locked
        return;
    }
    emit Woke();
    // On waking, the delay is asked for again if it is still wanted.
    if (wantDelay_)
        AskForDelay();
}

void LockSignals::HoldSleep(bool hold)
{
    // The wish is stored first, so the reply to a call already on its way can see that it was
    // withdrawn.
    wantDelay_ = hold;
    if (!hold)
        sleepDelay_ = {}; // closed: login1 may let the machine sleep
    else if (!HoldingSleep())
        AskForDelay();
}

void LockSignals::AskForDelay()
{
    QDBusConnection system = QDBusConnection::systemBus();
    // One call at a time: a request made while one is on its way is dropped, and the first call's
    // reply decides.
    if (asking_ || !system.isConnected())
        return;
    asking_ = true;
    QDBusMessage inhibit = ManagerCall(QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode. The delay mode only postpones sleep and does not
    // block it.
    inhibit << QStringLiteral("sleep") << QStringLiteral("Sigilo")
            << QStringLiteral("Bloquear el documento protegido antes de suspender") << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(inhibit), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        asking_ = false;
        // The reply carries the inhibitor's file descriptor.
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !wantDelay_)
            return; // no login1, or no longer wanted: the fd goes with the reply
        // Keeping the descriptor keeps the delay, and HoldingSleep is true from here on.
        sleepDelay_ = reply.value();
    });
}

} // namespace sigilo::ui
