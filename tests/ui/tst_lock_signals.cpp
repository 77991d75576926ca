// The desktop's and the machine's signals lock a protected document: the
// test starts a session bus and a "system" bus of its own, owns the names
// a desktop and login1 would, and sends their signals.
#include "tests/support/UiTestUtil.h"
#include "tests/ui/UiTests.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kPassphrase = QStringLiteral("frase de paso");
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kOurSession = QStringLiteral("/org/freedesktop/login1/session/_31");

// login1's manager, as much of it as the program asks for.
class FakeLogin1 final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    bool knowsPid = true; // else only $XDG_SESSION_ID finds the session
    int sessionAsks = 0;
    QStringList inhibits;
    int delayRead = -1; // the read end of the last delay given

    ~FakeLogin1() override
    {
        if (delayRead >= 0)
            ::close(delayRead);
    }
    // The program still holds the last delay it was given.
    bool DelayHeld() const
    {
        if (delayRead < 0)
            return false;
        pollfd p{delayRead, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0; // no end of file: a write end is open
    }

public slots:
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        ++sessionAsks;
        if (!knowsPid || pid != static_cast<uint>(::getpid())) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("no"));
            return {};
        }
        return QDBusObjectPath(kOurSession);
    }
    QDBusObjectPath GetSession(const QString& id)
    {
        ++sessionAsks;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/") + id);
    }
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        inhibits.append(QStringList{what, who, why, mode}.join(u'|'));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        if (delayRead >= 0)
            ::close(delayRead);
        delayRead = fds[0];
        QDBusUnixFileDescriptor given(fds[1]); // a copy of its own
        ::close(fds[1]);
        return given;
    }
};

// A bus of the test's own.
struct Bus {
    QProcess daemon;
    QString address;

    bool Start(const QStringList& args)
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     args + QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000))
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~Bus()
    {
        daemon.terminate();
        daemon.waitForFinished();
    }
};

void Send(QDBusConnection& bus, const QString& path, const QString& interface, const QString& member,
          const QVariantList& args)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal.setArguments(args);
    bus.send(signal);
}

// Makes call from from's connection and waits for its answer. A bus keeps
// the order of what one connection sends, and an answer comes back through
// the event loop after what came before it: once answered, all that from
// sent before has arrived and the slots it reached have run.
bool Answered(const QDBusConnection& from, const QDBusMessage& call)
{
    QDBusPendingCallWatcher watcher(from.asyncCall(call));
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &watcher, [&answered] { answered = true; });
    return QTest::qWaitFor([&answered] { return answered; }) && !watcher.isError();
}

// What from sent to's connection before has been taken in there.
bool Delivered(const QDBusConnection& from, const QDBusConnection& to)
{
    return Answered(from, QDBusMessage::createMethodCall(to.baseService(), QStringLiteral("/"),
                                                         QStringLiteral("org.freedesktop.DBus.Peer"),
                                                         QStringLiteral("Ping")));
}

// What the program asked of bus before (the signals it listens to, the
// calls it made) has been answered and the answers taken in.
bool Settled(const QDBusConnection& bus)
{
    return Answered(bus, QDBusMessage::createMethodCall(
                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

} // namespace

class TestLockSignals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eachSignalLocks_data();
    void eachSignalLocks();
    void theSessionIsFoundByTheEnvironment();
    void sleepWaitsForTheLock();
    void missingServicesSayNothing();

private:
    // A window with a protected document, once it has asked login1 for its
    // session.
    std::unique_ptr<Harness> ProtectedWindow(int sessionAsks = 1);

    QTemporaryDir dir_;
    Bus session_;
    Bus system_;
    std::unique_ptr<QDBusConnection> sessionSide_;
    std::unique_ptr<QDBusConnection> systemSide_;
    std::unique_ptr<FakeLogin1> login1_;
};

void TestLockSignals::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("needs the dbus package");
    const QString config = dir_.filePath(QStringLiteral("system.conf"));
    QVERIFY(WriteBytes(config, QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                              "Configuration 1.0//EN\"\n"
                                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                              "<busconfig><type>system</type><listen>unix:path=%1</listen>"
                                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                                              "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                                              "<allow receive_sender=\"*\"/></policy></busconfig>\n")
                                   .arg(dir_.filePath(QStringLiteral("system")))
                                   .toUtf8()));
    QVERIFY(session_.Start({QStringLiteral("--session"),
                            QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("session"))}));
    QVERIFY(system_.Start({QStringLiteral("--config-file=") + config}));
    // The program's buses, never the machine's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", session_.address.toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_.address.toUtf8());
    sessionSide_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(session_.address, QStringLiteral("desktop")));
    systemSide_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(system_.address, QStringLiteral("login1")));
    QVERIFY(sessionSide_->isConnected());
    QVERIFY(systemSide_->isConnected());
    for (const char* name :
         {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver", "org.xfce.ScreenSaver", "org.gnome.SessionManager"})
        QVERIFY(sessionSide_->registerService(QLatin1String(name)));
}

void TestLockSignals::init()
{
    login1_ = std::make_unique<FakeLogin1>();
    QVERIFY(systemSide_->registerObject(QStringLiteral("/org/freedesktop/login1"), login1_.get(),
                                        QDBusConnection::ExportAllSlots));
    QVERIFY(systemSide_->registerService(kLogin1));
}

void TestLockSignals::cleanup()
{
    systemSide_->unregisterService(kLogin1);
    systemSide_->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    login1_.reset();
    qunsetenv("XDG_SESSION_ID");
}

std::unique_ptr<Harness> TestLockSignals::ProtectedWindow(int sessionAsks)
{
    auto h = std::make_unique<Harness>();
    h->type(QStringLiteral("el documento"));
    h->dialogs.files = {dir_.filePath(QStringLiteral("doc.age"))};
    h->dialogs.choices = {0}; // with a passphrase
    h->dialogs.passphrases = {kPassphrase, kPassphrase};
    h->ctrl(Qt::Key_G);
    h->type(QStringLiteral(" cambiado"));
    if (login1_) {
        [[maybe_unused]] const bool asked = QTest::qWaitFor([&] { return login1_->sessionAsks >= sessionAsks; });
        // Its answer read, and the session listened to.
        if (!Delivered(*systemSide_, QDBusConnection::systemBus()))
            QTest::qFail("login1's answer was not taken in", __FILE__, __LINE__);
    }
    // Everything the program listens to, listened to.
    if (!Settled(QDBusConnection::systemBus()) || !Settled(QDBusConnection::sessionBus()))
        QTest::qFail("a bus did not answer", __FILE__, __LINE__);
    return h;
}

void TestLockSignals::eachSignalLocks_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<bool>("locks");
    const QString active = QStringLiteral("ActiveChanged");
    for (const char* saver : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver", "org.xfce.ScreenSaver"}) {
        const QString name = QLatin1String(saver);
        const QString path = u'/' + QString(name).replace(u'.', u'/');
        QTest::addRow("%s active", saver) << false << path << name << active << QVariantList{true} << true;
        QTest::addRow("%s inactive", saver) << false << path << name << active << QVariantList{false} << false;
    }
    // As the README says another locker may send it, from any object.
    QTest::newRow("another locker's ActiveChanged")
        << false << QStringLiteral("/") << QStringLiteral("org.freedesktop.ScreenSaver") << active << QVariantList{true}
        << true;
    const QString presence = QStringLiteral("org.gnome.SessionManager.Presence");
    const QString presencePath = QStringLiteral("/org/gnome/SessionManager/Presence");
    const QString status = QStringLiteral("StatusChanged");
    QTest::newRow("presence idle") << false << presencePath << presence << status << QVariantList{3u} << true;
    QTest::newRow("presence busy") << false << presencePath << presence << status << QVariantList{2u} << false;
    QTest::newRow("presence available") << false << presencePath << presence << status << QVariantList{0u} << false;
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    const QString managerPath = QStringLiteral("/org/freedesktop/login1");
    const QString sleep = QStringLiteral("PrepareForSleep");
    QTest::newRow("going to sleep") << true << managerPath << manager << sleep << QVariantList{true} << true;
    QTest::newRow("awake") << true << managerPath << manager << sleep << QVariantList{false} << false;
    const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
    QTest::newRow("this session locked") << true << kOurSession << login1Session << QStringLiteral("Lock")
                                         << QVariantList{} << true;
    QTest::newRow("another session locked") << true << QStringLiteral("/org/freedesktop/login1/session/_32")
                                            << login1Session << QStringLiteral("Lock") << QVariantList{} << false;
}

void TestLockSignals::eachSignalLocks()
{
    QFETCH(bool, system);
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, member);
    QFETCH(QVariantList, args);
    QFETCH(bool, locks);
    const auto h = ProtectedWindow();
    const std::string bytes = sigilo::ui::FileBytes(*h->memo());
    QDBusConnection sender = system ? *systemSide_ : *sessionSide_;
    if (path == QLatin1String("/")) {
        // From a connection that owns no name at all.
        sender = QDBusConnection::connectToBus(session_.address, QStringLiteral("other-locker"));
        QVERIFY(sender.isConnected());
    }
    Send(sender, path, interface, member, args);
    if (locks) {
        QTRY_VERIFY(h->form->Locked());
        QVERIFY(h->text().isEmpty());
        QVERIFY(Part<QWidget>(*h->form, "LockPanel")->isVisible());
        // And back with the passphrase.
        QLineEdit* field = Part<QLineEdit>(*h->form, "LockPassphrase");
        QTest::keyClicks(field, kPassphrase);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sigilo::ui::FileBytes(*h->memo()), bytes);
    } else {
        QVERIFY(Delivered(sender, system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus()));
        QVERIFY(!h->form->Locked());
        QCOMPARE(sigilo::ui::FileBytes(*h->memo()), bytes);
    }
    QCOMPARE(h->dialogs.unexpected, 0);
}

void TestLockSignals::theSessionIsFoundByTheEnvironment()
{
    login1_->knowsPid = false;
    qputenv("XDG_SESSION_ID", "c7");
    const auto h = ProtectedWindow(2);
    QCOMPARE(login1_->sessionAsks, 2);
    Send(*systemSide_, kOurSession, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), {});
    QVERIFY(Delivered(*systemSide_, QDBusConnection::systemBus()));
    QVERIFY(!h->form->Locked()); // not the session named
    Send(*systemSide_, QStringLiteral("/org/freedesktop/login1/session/c7"),
         QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), {});
    QTRY_VERIFY(h->form->Locked());
}

void TestLockSignals::sleepWaitsForTheLock()
{
    Harness plain;
    plain.type(QStringLiteral("llano"));
    QVERIFY(Delivered(QDBusConnection::systemBus(), *systemSide_));
    QVERIFY(login1_->inhibits.isEmpty()); // nothing to lock, no delay
    plain.form.reset();

    const auto h = ProtectedWindow();
    QTRY_COMPARE(login1_->inhibits.size(), 1);
    QCOMPARE(login1_->inhibits[0],
             QStringLiteral("sleep|Sigilo|Bloquear el documento protegido antes de suspender|delay"));
    QTRY_VERIFY(login1_->DelayHeld());
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    const QString managerPath = QStringLiteral("/org/freedesktop/login1");
    const QString sleep = QStringLiteral("PrepareForSleep");
    Send(*systemSide_, managerPath, manager, sleep, {true});
    QTRY_VERIFY(h->form->Locked());
    QTRY_VERIFY(!login1_->DelayHeld()); // let go once locked
    // Awake, still locked: nothing to hold for.
    Send(*systemSide_, managerPath, manager, sleep, {false});
    QVERIFY(Delivered(*systemSide_, QDBusConnection::systemBus())); // heard
    QVERIFY(Delivered(QDBusConnection::systemBus(), *systemSide_)); // and whatever it asked of login1, asked
    QCOMPARE(login1_->inhibits.size(), 1);
    QLineEdit* field = Part<QLineEdit>(*h->form, "LockPassphrase");
    QTest::keyClicks(field, kPassphrase);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!h->form->Locked());
    QTRY_COMPARE(login1_->inhibits.size(), 2);
    QTRY_VERIFY(login1_->DelayHeld());
}

void TestLockSignals::missingServicesSayNothing()
{
    cleanup(); // no login1 on the system bus
    // The offscreen platform says things of its own; nothing of the buses.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("(?i)d-?bus|login1|screensaver|inhibit|session")));
    const auto h = ProtectedWindow();
    // Every call the program made answered, by the bus itself.
    QVERIFY(Settled(QDBusConnection::systemBus()));
    QVERIFY(Settled(QDBusConnection::sessionBus()));
    QVERIFY(!h->form->Locked());
    h->ctrl(Qt::Key_L); // the other ways still lock
    QVERIFY(h->form->Locked());
}

SIGILO_UI_TEST(TestLockSignals, "tst_lock_signals");
#include "tst_lock_signals.moc"
