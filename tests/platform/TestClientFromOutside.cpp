#include "Origins.h"
#include "UserSandbox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <list>
#include <sys/stat.h>

namespace {

// A stored account that the account server does not know. Where no account server
// answers (the build's origins, with nothing listening), the log-in fails with a
// message; where one answers, it refuses the account with a message. Either way the
// start-up shows a message and waits for the member.
const QString Account = QStringLiteral("nobody@pelorin.invalid");

// What the programs log when asked (QT_LOGGING_RULES), used as sentinels: they come in
// the order the program did things.
const QByteArray Asked = "Asked to close normally: ";
const QByteArray Held = "to come forward; held until it can";
const QByteArray BroughtForward = "brought forward at a later start's request";

int modeOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// xdotool's answer, or empty.
QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace

// The real client, started as a member starts it, on this test's own X server, and
// stopped or started again from outside while its start-up waits for the member or for
// the account server.
class TestClientFromOutside : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopWhileTheMessageShows_data();
    void stopWhileTheMessageShows();
    void stopWhileTheLogInStalls();
    void stopWhileTheWizardShows();
    void secondStartWhileTheMessageShows();
    void startSetsUpBeforeItsThreads();

private:
    struct Client
    {
        QProcess process;
        QByteArray log;
    };
    // Starts the client, with `extra` in its environment; its log is gathered as it comes.
    void start(Client &client, const QProcessEnvironment &extra = {});
    // A shown window of the client's whose caption matches, other than `except`; empty
    // when the client ends or logs `unless` first.
    QString waitForWindow(const Client &client, const QString &captionPattern, const QString &except = {},
                          const QByteArray &unless = {});
    void waitUntilGone(const QString &window);
    void pressReturnIn(const QString &window);
    QSettings *store();

    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<QSettings> m_store;
    std::list<Client> m_clients;
};

void TestClientFromOutside::initTestCase()
{
    if (xdotool({QStringLiteral("version")}).isEmpty())
        QSKIP("xdotool is needed to press keys in the client's windows (scripts/setup installs it)");
}

void TestClientFromOutside::init()
{
    m_sandbox = std::make_unique<UserSandbox>();
    QFile file(m_sandbox->settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[frmPelorin]\ngUserName=" + Account.toUtf8() + "\ngPass=secret\n");
}

void TestClientFromOutside::cleanup()
{
    for (Client &client : m_clients) {
        if (client.process.state() != QProcess::NotRunning) {
            client.process.kill();
            client.process.waitForFinished(10000);
        }
        if (QTest::currentTestFailed())
            qWarning().noquote() << "The client's log:\n" << client.log;
    }
    m_clients.clear();
    m_store.reset();
    m_sandbox.reset();
}

void TestClientFromOutside::start(Client &client, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("pelorin.platform.debug=true\npelorin.client.debug=true"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    client.process.setProcessEnvironment(environment);
    connect(&client.process, &QProcess::readyReadStandardError, this,
            [&client] { client.log += client.process.readAllStandardError(); });
    client.process.start(QStringLiteral(CLIENT_PROGRAM), {});
    QVERIFY(client.process.waitForStarted());
}

QString TestClientFromOutside::waitForWindow(const Client &client, const QString &captionPattern, const QString &except,
                                             const QByteArray &unless)
{
    // --all: windows of the client's that match the caption, not those that do either.
    const QStringList search {QStringLiteral("search"),
                              QStringLiteral("--all"),
                              QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"),
                              QString::number(client.process.processId()),
                              QStringLiteral("--name"),
                              captionPattern};
    for (int tries = 0; tries < 300 && client.process.state() == QProcess::Running; ++tries) {
        if (!unless.isEmpty() && client.log.contains(unless))
            return {};
        const QStringList found = xdotool(search).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &window : found) {
            if (window != except)
                return window;
        }
        QTest::qWait(100);
    }
    return {};
}

void TestClientFromOutside::waitUntilGone(const QString &window)
{
    QTRY_VERIFY_WITH_TIMEOUT(!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral(".")})
                                  .split(QLatin1Char('\n'))
                                  .contains(window),
                             15000);
}

void TestClientFromOutside::pressReturnIn(const QString &window)
{
    // No window manager gives the message the keyboard: give it as a click would.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
}

QSettings *TestClientFromOutside::store()
{
    m_store = std::make_unique<QSettings>(m_sandbox->settingsFile(), QSettings::IniFormat);
    m_store->beginGroup(QStringLiteral("frmPelorin"));
    return m_store.get();
}

void TestClientFromOutside::stopWhileTheMessageShows_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The signal comes while the start-up's message waits for the member: at the session's end
// nobody is there to answer it. The program does not die of the signal, closes the message
// itself, ends the start-up there and closes normally, writing its settings, privately.
void TestClientFromOutside::stopWhileTheMessageShows()
{
    QFETCH(int, signalNumber);
    Client &client = m_clients.emplace_back();
    start(client);
    const QString message = waitForWindow(client, QStringLiteral("^エラー"));
    QVERIFY2(!message.isEmpty(), "the start-up message did not show");

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(client.process.processId()), signalNumber), 0);
    QVERIFY2(client.process.waitForFinished(30000), "the program waited for the message to be answered");
    qInfo() << "the program ended" << clock.elapsed() << "ms after the signal";
    QVERIFY(client.log.contains(Asked + QTest::currentDataTag()));
    QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process.exitCode(), 0);

    // Written at the close: the whole section, the account as it was, the file private.
    QSettings *stored = store();
    QCOMPARE(stored->value(QStringLiteral("gUserName")).toString(), Account);
    QCOMPARE(stored->value(QStringLiteral("gPass")).toString(), QStringLiteral("secret"));
    QVERIFY(stored->contains(QStringLiteral("Width")));
    QCOMPARE(stored->value(QStringLiteral("gPatMord")).toString(), QStringLiteral("1"));
    QCOMPARE(modeOf(m_sandbox->settingsFile()), 0600);
}

// The account server takes the log-in and never answers: a stop ends the wait at once,
// no message tells of a request the closing itself ended, and the settings are written.
void TestClientFromOutside::stopWhileTheLogInStalls()
{
    const QUrl account(Origins::get().account);
    QTcpServer stalled;
    QList<QTcpSocket *> held;
    connect(&stalled, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = stalled.nextPendingConnection())
            held << socket; // read nothing, answer nothing
    });
    if (!stalled.listen(QHostAddress(account.host()), quint16(account.port())))
        QSKIP("the account origin's port is taken: another server answers there");

    Client &client = m_clients.emplace_back();
    start(client);
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty() || client.process.state() != QProcess::Running, 30000);
    QVERIFY2(!held.isEmpty(), "the log-in never reached the account server");
    QTest::qWait(1000); // well inside the wait for the reply

    QElapsedTimer clock;
    clock.start();
    client.process.terminate();
    bool messageShown = false;
    while (client.process.state() == QProcess::Running && clock.elapsed() < 30000) {
        messageShown = messageShown
            || !xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(client.process.processId()), QStringLiteral("--name"),
                         QStringLiteral("^エラー")})
                    .isEmpty();
        client.process.waitForFinished(100);
    }
    QVERIFY2(client.process.state() == QProcess::NotRunning, "the program went on waiting for the reply");
    qInfo() << "the program ended" << clock.elapsed() << "ms after the signal";
    // Neither shown nor even asked for: the request ended by the closing is no failure.
    QVERIFY2(!messageShown, "a message told of the request the closing ended");
    QVERIFY2(!client.log.contains("A message (") && !client.log.contains("log-in request failed"),
             client.log.constData());
    QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process.exitCode(), 0);
    QSettings *stored = store();
    QCOMPARE(stored->value(QStringLiteral("gUserName")).toString(), Account);
    QCOMPARE(stored->value(QStringLiteral("gPass")).toString(), QStringLiteral("secret"));
    qDeleteAll(held);
}

// No account yet: the first-run wizard waits for the member. A stop closes it as
// cancelled and the program ends, having stored nothing.
void TestClientFromOutside::stopWhileTheWizardShows()
{
    QVERIFY(QFile::remove(m_sandbox->settingsFile()));
    Client &client = m_clients.emplace_back();
    start(client);
    QVERIFY2(!waitForWindow(client, QStringLiteral("初期設定")).isEmpty(), "the wizard did not show");
    QElapsedTimer clock;
    clock.start();
    client.process.terminate();
    QVERIFY2(client.process.waitForFinished(30000), "the program waited for the wizard to be answered");
    qInfo() << "the program ended" << clock.elapsed() << "ms after the signal";
    QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.process.exitCode(), 0);
    QVERIFY(!QFile::exists(m_sandbox->settingsFile()));
}

// A second start while the first copy's start-up message waits: the second ends at once,
// and the first comes forward when its main window shows, not before and not never.
void TestClientFromOutside::secondStartWhileTheMessageShows()
{
    Client &first = m_clients.emplace_back();
    start(first);
    const QString message = waitForWindow(first, QStringLiteral("^エラー"));
    QVERIFY2(!message.isEmpty(), "the start-up message did not show");

    Client &second = m_clients.emplace_back();
    start(second);
    QVERIFY(second.process.waitForFinished(15000));
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first.log.contains(Held), 15000);
    // Logged in order: nothing was brought forward before the request was held.
    QVERIFY(!first.log.contains(BroughtForward));

    // The member answers the start-up's messages; the main window shows and comes forward.
    QString answered = message;
    while (!first.log.contains(BroughtForward) && first.process.state() == QProcess::Running) {
        pressReturnIn(answered);
        waitUntilGone(answered);
        const QString next = waitForWindow(first, QStringLiteral("^エラー"), answered, BroughtForward);
        if (next.isEmpty())
            break;
        answered = next;
    }
    QTRY_VERIFY_WITH_TIMEOUT(first.log.contains(BroughtForward), 15000);
    QCOMPARE(first.log.count(BroughtForward), 1);

    first.process.terminate();
    QVERIFY(first.process.waitForFinished(30000));
    QCOMPARE(first.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.process.exitCode(), 0);
}

// What the start does first, watched from inside the real client (StartOrderWatch, loaded
// ahead of its libraries): fontconfig is set up once, on the main thread, before the log-in
// and the web engine start threads that draw or read fonts of their own (two first set-ups
// at once have corrupted the heap of programs built on the same engine); and the
// environment changes only while the process has a single thread (setenv beside a thread
// that reads the environment is not safe).
void TestClientFromOutside::startSetsUpBeforeItsThreads()
{
    Client &client = m_clients.emplace_back();
    QProcessEnvironment watched;
    watched.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(START_ORDER_WATCH));
    start(client, watched);
    // The log-in has failed by the message, and the engine has started long before it.
    QVERIFY2(!waitForWindow(client, QStringLiteral("^エラー")).isEmpty(), "the start-up message did not show");
    const QByteArray watch = "start-order " + QByteArray::number(client.process.processId()) + ": ";
    client.process.terminate();
    QVERIFY(client.process.waitForFinished(30000));

    const auto lineOf = [&client](const QByteArray &text) {
        const QList<QByteArray> lines = client.log.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).contains(text))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype fonts = lineOf(watch + "fontconfig first set up on the main thread");
    const qsizetype logIn = lineOf("the stored account's log-in goes out ahead");
    const qsizetype engine = lineOf("the web engine starts");
    QVERIFY2(fonts >= 0, "fontconfig was first set up on another thread, or never");
    QVERIFY2(logIn >= 0 && engine >= 0, "the start's steps were not logged");
    QVERIFY2(fonts < logIn && fonts < engine, "fontconfig was first set up after the start's threads began");
    // The engine sets a driver's variable as it starts, beside the other threads: the
    // client has set it to the same value before, so that write leaves all as it was.
    for (const QByteArray &line : client.log.split('\n')) {
        if (line.startsWith(watch + "environment written while"))
            QVERIFY2(line.contains(" kept (by "), line.constData());
    }
}

QTEST_GUILESS_MAIN(TestClientFromOutside)
#include "TestClientFromOutside.moc"
