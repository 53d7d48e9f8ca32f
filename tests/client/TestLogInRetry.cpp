#include "ClientTestCase.h"
#include "FakeReachability.h"
#include "LoopbackServer.h"
#include "Modal.h"
#include "RetrySchedule.h"
#include "Texts.h"
#include "net/HttpClient.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"
#include "uniPelorin.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const std::string Accepted = "<r><isAuthenticated>true</isAuthenticated><point>120</point></r>";
const std::string Refused = "<r><isAuthenticated>false</isAuthenticated></r>";
const QString StartPage = QStringLiteral("/quenvel/index.php?m=u@x.jp&p=pw&v=1.1.0.9&t=1");

} // namespace

// A start-up whose log-in reaches no server: the member is told once, and the client logs
// in by itself when the network is back (or on its clock when the system cannot tell),
// not inside a dialog's wait, not once the window has closed.
//
// The account server "cannot be reached" in two ways: a port nothing listens on (no
// connection), and a server that holds its replies past the client's time-out, which
// also counts each try.
class TestLogInRetry : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unreachableIsToldOnce_data();
    void unreachableIsToldOnce();
    void logsInWhenTheNetworkIsBack();
    void retriesOnTheClock();
    void refusedOnARetryIsToldAsAtTheStart();
    void noLogInDuringADialog();
    void noLogInOnceTheWindowHasClosed();

private:
    void serverDown() { m_fixture->holdAccountReplies(2s); }
    void serverUp(const std::string &reply)
    {
        m_fixture->answerAccount(200, reply);
        m_fixture->releaseAccountReplies();
    }
    QStringList messageTexts() const;

    std::unique_ptr<FakeReachability> m_network;
};

void TestLogInRetry::initTestCase()
{
    startRun();
}

void TestLogInRetry::init()
{
    QFile::remove(m_sandbox->settingsFile());
    startTest();
    SettingsStore store(QString::fromLatin1(SettingsNames::ClientSection));
    store.writeString(SettingsNames::UserName, QStringLiteral("u@x.jp"));
    store.writeString(SettingsNames::Pass, QStringLiteral("pw"));
    QVERIFY(store.commit());
    HttpClient::setTimeoutsForTesting(300ms, 400ms);
    TfrmPelorin::setLogInRetryForTesting(200ms, 800ms);
}

void TestLogInRetry::cleanup()
{
    endTest();
    TfrmPelorin::setReachabilityForTesting(nullptr);
    m_network.reset();
    HttpClient::setTimeoutsForTesting(30s, 60s);
    TfrmPelorin::setLogInRetryForTesting(TfrmPelorin::LogInRetryFirst, TfrmPelorin::LogInRetryLongest);
}

QStringList TestLogInRetry::messageTexts() const
{
    QStringList texts;
    for (const auto &message : m_fixture->messages) {
        if (message.type == MessageDialog::Type::Error)
            texts << message.text;
    }
    return texts;
}

void TestLogInRetry::unreachableIsToldOnce_data()
{
    QTest::addColumn<bool>("timedOut");
    QTest::newRow("no connection") << false;
    QTest::newRow("time-out") << true;
}

// Not "refused": the message says the server could not be reached and that the client
// logs in by itself; the page stays blank, the site hears nothing, and the status bar says
// what the client waits for.
void TestLogInRetry::unreachableIsToldOnce()
{
    QFETCH(bool, timedOut);
    m_network = std::make_unique<FakeReachability>(false);
    TfrmPelorin::setReachabilityForTesting(m_network.get());
    LoopbackServer closed;
    if (timedOut) {
        serverDown();
    } else {
        closed.start();
        Origins origins = Origins::get();
        origins.account = closed.origin();
        closed.stop();
        Origins::setForTesting(origins);
    }

    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    QCOMPARE(messageTexts(), QStringList {Texts::accountServerUnreachable()});
    QVERIFY(Texts::accountServerUnreachable().contains(QStringLiteral("自動的にログイン")));
    QVERIFY(!form.authenticated());
    QCOMPARE(form.components().sta1->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(form.lastCompletedUrl(), QStringLiteral("about:blank"), 20000);
    QCOMPARE(m_fixture->pages(), QStringList());
    QVERIFY(form.logInRetry());
    QCOMPARE(form.logInRetry()->wait(), RetrySchedule::Wait::Network);
    QCOMPARE(form.components().sta0->text(), QStringLiteral("ネットワークの復帰を待っています…"));
}

void TestLogInRetry::logsInWhenTheNetworkIsBack()
{
    m_network = std::make_unique<FakeReachability>(false);
    TfrmPelorin::setReachabilityForTesting(m_network.get());
    serverDown();
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    QCOMPARE(m_fixture->accountRequests().size(), 1);
    // While the network is down, nothing is tried, however long.
    QTest::qWait(1000);
    QCOMPARE(m_fixture->accountRequests().size(), 1);

    // The network comes back; while the log-in is out, the status bar says so and the
    // site has heard nothing. Then the server answers yes.
    m_fixture->answerAccount(200, Accepted);
    QString statusDuringLogIn;
    QStringList pagesDuringLogIn;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (m_fixture->accountRequests().size() < 2)
            return;
        watch.stop();
        statusDuringLogIn = form.components().sta0->text();
        pagesDuringLogIn = m_fixture->pages();
        m_fixture->releaseAccountReplies();
    });
    watch.start(5);
    m_network->set(true);
    QCOMPARE(statusDuringLogIn, QStringLiteral("ログインしています…"));
    QCOMPARE(pagesDuringLogIn, QStringList());

    QVERIFY(form.authenticated());
    QCOMPARE(form.components().sta1->text(), QStringLiteral("ID: u@x.jp"));
    QCOMPARE(form.components().sta2->text(), QStringLiteral("所有ポイント: 120P"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->pages().value(0), StartPage, 20000);
    QCOMPARE(messageTexts().size(), 1);
    QCOMPARE(form.logInRetry()->wait(), RetrySchedule::Wait::None);
    // Logged in: the network's comings and goings log in no more.
    m_network->set(false);
    m_network->set(true);
    QTest::qWait(500);
    QCOMPARE(m_fixture->accountRequests().size(), 2);
}

// The system tells nothing of a network down (or the network is up and the server is
// not): the client tries on its clock, says how long until the next try, and tells the
// member nothing more for each try that fails.
void TestLogInRetry::retriesOnTheClock()
{
    m_network = std::make_unique<FakeReachability>(true);
    TfrmPelorin::setReachabilityForTesting(m_network.get());
    serverDown();
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    QCOMPARE(form.logInRetry()->wait(), RetrySchedule::Wait::Timer);
    QCOMPARE(form.components().sta0->text(), QStringLiteral("再接続まで 1 秒…"));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->accountRequests().size() >= 3, 10000);
    QCOMPARE(messageTexts(), QStringList {Texts::accountServerUnreachable()});
    QVERIFY(!form.authenticated());
    QCOMPARE(m_fixture->pages(), QStringList());

    serverUp(Accepted);
    QTRY_VERIFY_WITH_TIMEOUT(form.authenticated(), 10000);
    QCOMPARE(form.components().sta1->text(), QStringLiteral("ID: u@x.jp"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->pages().value(0), StartPage, 20000);
    // Logged in, the clock stops.
    const qsizetype tries = m_fixture->accountRequests().size();
    QTest::qWait(1500);
    QCOMPARE(m_fixture->accountRequests().size(), tries);
    QCOMPARE(messageTexts().size(), 1);
}

// A server that answers at last and says no: told as a refusal at the start is, and no
// more tries; the site hears nothing.
void TestLogInRetry::refusedOnARetryIsToldAsAtTheStart()
{
    m_network = std::make_unique<FakeReachability>(false);
    TfrmPelorin::setReachabilityForTesting(m_network.get());
    serverDown();
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    serverUp(Refused);
    m_network->set(true);
    QCOMPARE(messageTexts(),
             (QStringList {Texts::accountServerUnreachable(), Texts::accountRefused(QStringLiteral("u@x.jp"))}));
    QCOMPARE(form.logInRetry()->wait(), RetrySchedule::Wait::None);
    m_network->set(false);
    m_network->set(true);
    QTest::qWait(500);
    QCOMPARE(m_fixture->accountRequests().size(), 2);
    QCOMPARE(m_fixture->pages(), QStringList());
}

// The network comes back while a dialog waits for the member: the log-in comes once the
// dialog has closed, not inside its wait.
void TestLogInRetry::noLogInDuringADialog()
{
    m_network = std::make_unique<FakeReachability>(false);
    TfrmPelorin::setReachabilityForTesting(m_network.get());
    serverDown();
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    serverUp(Accepted);

    qsizetype triesDuringDialog = -1;
    QDialog dialog(&form);
    withModal<QDialog>(this, [&](QDialog *open) {
        m_network->set(true);
        QTest::qWait(1500);
        triesDuringDialog = m_fixture->accountRequests().size();
        open->reject();
    });
    dialog.exec();
    QCOMPARE(triesDuringDialog, 1);
    QTRY_VERIFY_WITH_TIMEOUT(form.authenticated(), 10000);
    QCOMPARE(m_fixture->accountRequests().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->pages().value(0), StartPage, 20000);
}

void TestLogInRetry::noLogInOnceTheWindowHasClosed()
{
    m_network = std::make_unique<FakeReachability>(true);
    TfrmPelorin::setReachabilityForTesting(m_network.get());
    serverDown();
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    form.show();
    QVERIFY(form.close());
    serverUp(Accepted);
    QTest::qWait(1000); // several of the clock's intervals
    m_network->set(false);
    m_network->set(true);
    QCOMPARE(m_fixture->accountRequests().size(), 1);
    QVERIFY(!form.authenticated());
}

QTEST_MAIN(TestLogInRetry)
#include "TestLogInRetry.moc"
