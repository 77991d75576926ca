#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace sigilo::ui {

// What tells the program that its user has walked away: the desktop's
// screen saver or session locking, the session going idle, the machine
// about to sleep. Listens on the session and the system buses; where a bus
// or a service is missing, it says nothing and hears nothing from it.
class LockSignals final : public QObject {
    Q_OBJECT
public:
    explicit LockSignals(QObject* parent = nullptr);
    ~LockSignals() override;

    // While held, login1 delays sleeping until it is let go (or a few
    // seconds), so a lock on PrepareForSleep is done before the machine
    // sleeps.
    void HoldSleep(bool hold);
    [[nodiscard]] bool HoldingSleep() const { return sleepDelay_.isValid(); }

signals:
    void LockAsked();
    // Awake again after a sleep.
    void Woke();

private slots:
    void ScreenSaverActive(bool active);
    void PresenceStatus(uint status);
    void PrepareForSleep(bool sleeping);
    void SessionLocked();

private:
    void FindSession();
    void ListenToSession(const QString& path);
    void AskForDelay();

    bool wantDelay_ = false;
    bool asking_ = false; // an Inhibit call is on its way
    QDBusUnixFileDescriptor sleepDelay_;
};

} // namespace sigilo::ui
