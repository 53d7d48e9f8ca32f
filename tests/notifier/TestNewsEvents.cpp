#include "LoopbackServer.h"
#include "MessageDialog.h"
#include "NewsTestForm.h"
#include "Origins.h"
#include "RetrySchedule.h"
#include "Texts.h"
#include "UserSandbox.h"
#include "platform/SystemEvents.h"
#include "uniPelorinNews.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const QString LogPath = QStringLiteral("/pelorin/sql/sql_log.txt");

// The update log on a loopback server: its answer (200 with a line, or a failing status)
// and when each poll came.
class LogServer
{
public:
    LogServer()
    {
        m_server.server().Get(LogPath.toStdString(), [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            m_polls.push_back(Clock::now());
            if (m_status != 200)
                res.status = m_status;
            res.set_content("2011/07/22 09:00:00 update\r\n", "text/plain");
        });
        m_server.start();
    }

    void answer(int status)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }

    std::vector<Clock::time_point> polls()
    {
        std::lock_guard lock(m_mutex);
        return m_polls;
    }

    qsizetype count() { return qsizetype(polls().size()); }
    QString origin() const { return m_server.origin(); }

private:
    LoopbackServer m_server;
    std::mutex m_mutex;
    int m_status = 200;
    std::vector<Clock::time_point> m_polls;
};

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// NetworkManager's states.
constexpr uint Disconnected = 20;
constexpr uint ConnectedGlobal = 70;

} // namespace

// The notifier polls when the machine wakes and when the network comes back, and tries a
// failed poll again sooner, growing, instead of waiting for its ten minutes; never two
// polls closer than the gap. The system bus is a bus of the test's own (dbus-daemon), on
// which the test plays the log-in manager and the network service.
class TestNewsEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void wakeFromSleepPolls();
    void networkBackPolls();
    void failedPollRetriesSooner();
    void aDownNetworkIsWaitedFor();
    void neverSoonerThanTheGap();

private:
    std::unique_ptr<TfrmPelorinNews> createForm();
    void afterFirstPoll(std::chrono::milliseconds gap);
    void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &args);
    void wake();
    void networkState(uint state);

    std::unique_ptr<UserSandbox> m_sandbox;
    QProcess m_trayHost;
    QProcess m_bus;
    QTemporaryDir m_busFolder;
    QString m_busAddress;
    std::unique_ptr<LogServer> m_log;
    std::unique_ptr<TfrmPelorinNews> m_form;
};

void TestNewsEvents::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "no private X server (is Xvfb installed?)");
    m_sandbox = std::make_unique<UserSandbox>();
    MessageDialog::setHeading(Texts::newsTitle());
    m_trayHost.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                      QStringLiteral("--height"), QStringLiteral("24")});
    QVERIFY2(m_trayHost.waitForStarted(), "trayer could not be started");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    // A bus of our own that anyone on it may own any name on.
    QVERIFY(m_busFolder.isValid());
    QFile config(m_busFolder.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>system</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(m_busFolder.path())
                     .toUtf8());
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon could not be started");
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_busAddress.isEmpty());

    // The log-in manager and the network service, as the test plays them.
    QDBusConnection services = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("services"));
    QVERIFY(services.isConnected());
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
    SystemEvents::setBusForTesting(m_busAddress);
}

void TestNewsEvents::cleanupTestCase()
{
    SystemEvents::setBusForTesting({});
    QDBusConnection::disconnectFromBus(QStringLiteral("services"));
    m_bus.terminate();
    m_bus.waitForFinished(5000);
    m_trayHost.terminate();
    m_trayHost.waitForFinished(5000);
}

void TestNewsEvents::init()
{
    QFile::remove(m_sandbox->settingsFile());
    m_log = std::make_unique<LogServer>();
    Origins origins = Origins::get();
    origins.site = m_log->origin();
    Origins::setForTesting(origins);
    // The first poll soon, the regular ones far off: every later poll in a test is one the
    // events asked for.
    TfrmPelorinNews::setPollIntervalsForTesting(100ms, 1h);
}

void TestNewsEvents::cleanup()
{
    m_form.reset();
    m_log.reset();
    TfrmPelorinNews::setPollIntervalsForTesting(std::chrono::milliseconds(TfrmPelorinNews::FirstPollInterval),
                                                std::chrono::milliseconds(TfrmPelorinNews::PollInterval));
    TfrmPelorinNews::setPollRetryForTesting(std::chrono::milliseconds(TfrmPelorinNews::PollRetryFirst),
                                            std::chrono::milliseconds(TfrmPelorinNews::PollGap));
}

std::unique_ptr<TfrmPelorinNews> TestNewsEvents::createForm()
{
    return createNewsTestForm();
}

// A form whose first poll has been made, and the gap after it gone by.
void TestNewsEvents::afterFirstPoll(std::chrono::milliseconds gap)
{
    m_form = createForm();
    QVERIFY(m_form);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count(), 1, 10000);
    QTRY_VERIFY(!m_form->components().pollProcess);
    QTest::qWait(int(gap.count()) + 100);
    QCOMPARE(m_log->count(), 1);
}

void TestNewsEvents::emitSignal(const QString &path, const QString &interface, const QString &name,
                                const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(args);
    QVERIFY(QDBusConnection(QStringLiteral("services")).send(message));
}

void TestNewsEvents::wake()
{
    emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("PrepareForSleep"), {false});
}

void TestNewsEvents::networkState(uint state)
{
    emitSignal(QStringLiteral("/org/freedesktop/NetworkManager"), QStringLiteral("org.freedesktop.NetworkManager"),
               QStringLiteral("StateChanged"), {QVariant::fromValue(state)});
}

void TestNewsEvents::wakeFromSleepPolls()
{
    TfrmPelorinNews::setPollRetryForTesting(1h, 200ms);
    afterFirstPoll(200ms);
    // Going to sleep asks for nothing.
    emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("PrepareForSleep"), {true});
    QTest::qWait(500);
    QCOMPARE(m_log->count(), 1);
    wake();
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count(), 2, 3000);
}

void TestNewsEvents::networkBackPolls()
{
    TfrmPelorinNews::setPollRetryForTesting(1h, 200ms);
    afterFirstPoll(200ms);
    networkState(Disconnected);
    QTest::qWait(500);
    QCOMPARE(m_log->count(), 1);
    networkState(ConnectedGlobal);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count(), 2, 3000);
}

// A failed poll is tried again after the first retry interval, then twice as long each
// time, up to the regular interval; once a poll reads the log, the regular interval again.
void TestNewsEvents::failedPollRetriesSooner()
{
    TfrmPelorinNews::setPollIntervalsForTesting(100ms, 1600ms);
    TfrmPelorinNews::setPollRetryForTesting(200ms, 50ms);
    m_log->answer(503);
    m_form = createForm();
    QVERIFY(m_form);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->count() >= 5, 15000);
    m_log->answer(200);
    const std::vector<Clock::time_point> failing = m_log->polls();
    // Each wait at least what was asked (the poll's own time comes on top), at most the
    // regular interval and a poll's time.
    const QList<qint64> asked {200, 400, 800, 1600};
    for (int i = 0; i < asked.size(); ++i) {
        const qint64 waited = msBetween(failing[size_t(i)], failing[size_t(i) + 1]);
        QVERIFY2(waited >= asked[i] * 9 / 10 && waited < asked[i] + 1000,
                 qPrintable(QStringLiteral("retry %1 after %2 ms").arg(i + 1).arg(waited)));
    }
    // The next poll reads the log; after it, nothing until the regular interval.
    QTRY_VERIFY_WITH_TIMEOUT(m_log->count() >= 6 && !m_form->components().pollProcess, 5000);
    const qsizetype read = m_log->count();
    QCOMPARE(m_form->pollRetry()->wait(), RetrySchedule::Wait::None);
    QTest::qWait(1000);
    QCOMPARE(m_log->count(), read);
}

// A poll that failed while the network service says the network is down waits for the
// network, not for the clock.
void TestNewsEvents::aDownNetworkIsWaitedFor()
{
    TfrmPelorinNews::setPollRetryForTesting(100ms, 50ms);
    m_form = createForm();
    QVERIFY(m_form);
    networkState(Disconnected);
    m_log->answer(503);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count(), 1, 10000);
    QTRY_VERIFY(!m_form->components().pollProcess);
    QCOMPARE(m_form->pollRetry()->wait(), RetrySchedule::Wait::Network);
    QTest::qWait(1000); // ten of the retry's first intervals
    QCOMPARE(m_log->count(), 1);
    m_log->answer(200);
    networkState(ConnectedGlobal);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count(), 2, 3000);
}

// Waking, the network's return and a retry, all at once and within the gap after a poll:
// one poll, at the gap's end.
void TestNewsEvents::neverSoonerThanTheGap()
{
    TfrmPelorinNews::setPollRetryForTesting(100ms, 1500ms);
    m_log->answer(503);
    m_form = createForm();
    QVERIFY(m_form);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count(), 1, 10000);
    m_log->answer(200);
    wake();
    networkState(Disconnected);
    networkState(ConnectedGlobal);
    wake();
    QTRY_COMPARE_WITH_TIMEOUT(m_log->count(), 2, 5000);
    const std::vector<Clock::time_point> polls = m_log->polls();
    const qint64 waited = msBetween(polls[0], polls[1]);
    QVERIFY2(waited >= 1500 * 9 / 10, qPrintable(QStringLiteral("polled again after %1 ms").arg(waited)));
    QTest::qWait(2000);
    QCOMPARE(m_log->count(), 2);
}

QTEST_MAIN(TestNewsEvents)
#include "TestNewsEvents.moc"
