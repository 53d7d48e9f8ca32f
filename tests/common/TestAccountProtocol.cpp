/*
 * Tests the account protocol calls (authenticate, sendSignUp, sendReminder, changePassword, and
 * the StartedLogIn sent ahead at start-up) against a loopback HTTP server. initTestCase registers
 * one POST handler for every /_pelorin script and points the account origin at that server. answer
 * sets the status and body the handler replies with, and the handler stores each request's path
 * and body under m_mutex, because it writes them on the server's side while the test slots read
 * them. Tests that need a different server swap the origin with setForTesting and restore the
 * saved one through a scope guard. Failures are compared as the text Texts::accountFailure makes
 * of them.
 */
#include "LoopbackServer.h"
#include "Origins.h"
#include "Texts.h"
#include "net/AccountProtocol.h"
#include "net/HttpClient.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <chrono>
#include <mutex>
#include <thread>

using namespace AccountProtocol;

// The account server of these tests answers every script with the status and body the
// current row sets, and keeps the last request's path and body.
class TestAccountProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void authenticate_data();
    void authenticate();
    void startedLogIn_data();
    void startedLogIn();
    void startedLogInDroppedWhileUnanswered();
    void settingsDialogReadsOnlyTheAccount();
    void noServer();
    void bodiesSent_data();
    void bodiesSent();
    void signUpReplies_data();
    void signUpReplies();
    void reminderReplies();
    void passwordChange_data();
    void passwordChange();

private:
    // Sets the reply for every later request until the next call.
    void answer(int status, const QByteArray &body);
    // Each getter copies under the lock, so a slot never reads a string while the handler is
    // writing it.
    QByteArray lastBody();
    QByteArray lastPath();
    QList<QByteArray> bodies();

    // Started once in initTestCase and kept for the whole run.
    LoopbackServer m_server;
    // Guards every field below it.
    std::mutex m_mutex;
    // Status and body of the next reply; 200 until answer is first called.
    int m_status = 200;
    std::string m_body;
    std::string m_lastBody;
    std::string m_lastPath;
    QList<QByteArray> m_bodies; // of every request, in the order they came
};

void TestAccountProtocol::initTestCase()
{
    // The pattern matches any one-word script name, so auth, regist, reminder and change_pass all
    // land in this one handler.
    m_server.server().Post(R"(/_pelorin/(\w+)\.php)", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        m_lastBody = req.body;
        m_lastPath = req.path;
        // m_bodies keeps growing across the run; startedLogIn clears it before counting.
        m_bodies << QByteArray::fromStdString(req.body);
        res.status = m_status;
        res.set_content(m_body, "text/plain; charset=UTF-8");
    });
    m_server.start();
    // Only the account origin changes; the others stay as Origins::get returned them.
    Origins origins = Origins::get();
    origins.account = m_server.origin();
    Origins::setForTesting(origins);
}

void TestAccountProtocol::answer(int status, const QByteArray &body)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
    m_body = body.toStdString();
}

QByteArray TestAccountProtocol::lastBody()
{
    std::lock_guard lock(m_mutex);
    return QByteArray::fromStdString(m_lastBody);
}

QByteArray TestAccountProtocol::lastPath()
{
    std::lock_guard lock(m_mutex);
    return QByteArray::fromStdString(m_lastPath);
}

QList<QByteArray> TestAccountProtocol::bodies()
{
    std::lock_guard lock(m_mutex);
    return m_bodies;
}

void TestAccountProtocol::authenticate_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("wasAuthenticated");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<int>("point");
    QTest::addColumn<QString>("message");

    // Each row starts from wasAuthenticated, point 7 and a left-over element name, then checks
    // what the reply changes.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // TRUE is matched regardless of case, and the point is read as given.
    QTest::newRow("TRUE and 120") << 200 << head + "<r><isAuthenticated>TRUE</isAuthenticated><point>120</point></r>"
                                  << false << true << 120 << QString();
    // A point that is not wholly a number reads as 0, not 12.
    QTest::newRow("point 12a") << 200 << head + "<r><isAuthenticated>true</isAuthenticated><point>12a</point></r>"
                               << false << true << 0 << QString();
    QTest::newRow("negative point") << 200 << head + "<r><isAuthenticated>true</isAuthenticated><point>-5</point></r>"
                                    << false << true << -5 << QString();
    // A leading blank stops the text from matching, so a true state turns false; with no point
    // element the 7 stays.
    QTest::newRow("blank before true") << 200 << QByteArray("<r><isAuthenticated> true</isAuthenticated></r>") << true
                                       << false << 7 << QString();
    QTest::newRow("false") << 200 << QByteArray("<r><isAuthenticated>false</isAuthenticated><point>0</point></r>")
                           << true << false << 0 << QString();
    // Without isAuthenticated the earlier true stands, and only the point is set.
    QTest::newRow("no isAuthenticated keeps the last result")
        << 200 << QByteArray("<r><point>30</point></r>") << true << true << 30 << QString();
    // The element name outlives its end tag: x after </isAuthenticated> is read as its text and
    // makes it false, and 55 after </point> replaces 1.
    QTest::newRow("element kept across end tags")
        << 200 << QByteArray("<r><isAuthenticated>true</isAuthenticated>x<point>1</point>55</r>") << false << false
        << 55 << QString();
    // Names differing in case are ignored, so the state stays as it was.
    QTest::newRow("names compared exactly")
        << 200 << QByteArray("<r><IsAuthenticated>true</IsAuthenticated><Point>9</Point></r>") << false << false << 7
        << QString();
    // Parsing stops at the mismatched end tag after true and 40 were taken, and the failure
    // carries the parser's message.
    QTest::newRow("malformed keeps what came first")
        << 200 << QByteArray("<r><isAuthenticated>true</isAuthenticated><point>40</pt></r>") << false << true << 40
        << QStringLiteral("XMLParseError=Xml Parse error");
    // An empty 200 body and a 404 leave the state alone and give no message.
    QTest::newRow("empty body") << 200 << QByteArray() << true << true << 7 << QString();
    QTest::newRow("404 silent") << 404 << QByteArray("x") << true << true << 7 << QString();
    // A 503 leaves the state alone too, but reports a network problem with the code.
    QTest::newRow("503") << 503 << QByteArray() << false << false << 7 << Texts::networkProblem(QStringLiteral("503"));
}

void TestAccountProtocol::authenticate()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, wasAuthenticated);
    QFETCH(bool, authenticated);
    QFETCH(int, point);
    QFETCH(QString, message);

    answer(status, body);
    AuthState state;
    state.authenticated = wasAuthenticated;
    state.point = 7;
    state.xmlElement = QStringLiteral("point"); // a left-over from an earlier reply must not count
    HttpClient http;
    // accountFailure turns the returned Failure into the shown text, empty when there is nothing
    // to report.
    QCOMPARE(Texts::accountFailure(AccountProtocol::authenticate(
                 http, QStringLiteral("taro@example.jp"), QStringLiteral("pw"), state, AuthReader::AccountAndPoints)),
             message);
    QCOMPARE(state.authenticated, authenticated);
    QCOMPARE(state.point, point);
    QCOMPARE(lastPath(), QByteArray("/_pelorin/auth.php"));
}

void TestAccountProtocol::startedLogIn_data()
{
    QTest::addColumn<QString>("startedFor");
    QTest::addColumn<QString>("startedWith");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QString>("message");

    // The body the ahead-sent log-in posts when it is made for taro with pw.
    const QByteArray member = "m=taro@example.jp&p=pw";
    QTest::newRow("the same member: its answer is read")
        << QStringLiteral("taro@example.jp") << QStringLiteral("pw") << 200 << QList<QByteArray> {member} << QString();
    QTest::newRow("its failure is the log-in's")
        << QStringLiteral("taro@example.jp") << QStringLiteral("pw") << 503 << QList<QByteArray> {member}
        << Texts::networkProblem(QStringLiteral("503"));
    // Started for jiro but authenticated as taro: jiro's post goes out first, then taro's log-in
    // is sent again.
    QTest::newRow("another member: sent again") << QStringLiteral("jiro@example.jp") << QStringLiteral("pw") << 200
                                                << QList<QByteArray> {"m=jiro@example.jp&p=pw", member} << QString();
    // The same with the password: a start-up with old does not count for pw.
    QTest::newRow("another password: sent again") << QStringLiteral("taro@example.jp") << QStringLiteral("old") << 200
                                                  << QList<QByteArray> {"m=taro@example.jp&p=old", member} << QString();
}

// The log-in the start-up sent ahead is the one whose answer counts, for the member it
// was sent for only: for anyone else the log-in goes out again, and their answer counts.
void TestAccountProtocol::startedLogIn()
{
    QFETCH(QString, startedFor);
    QFETCH(QString, startedWith);
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QString, message);

    {
        std::lock_guard lock(m_mutex);
        // Cleared under the lock so the count below sees only this row's posts.
        m_bodies.clear();
    }
    answer(status, "<r><isAuthenticated>true</isAuthenticated><point>120</point></r>");
    AuthState state;
    HttpClient http;
    StartedLogIn started(startedFor, startedWith);
    // On its way at once: the server hears it while this thread does something else and
    // runs no event loop, as the start-up's does while the web engine starts.
    const QDeadlineTimer deadline(5000);
    // Polls with short sleeps instead of an event loop, for up to 5 s, until the post reaches the
    // server.
    while (bodies().isEmpty() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Exactly one post has gone out before authenticate is called.
    QCOMPARE(bodies().size(), 1);
    // Passing &started lets authenticate use the reply already on its way when the member and
    // password match.
    QCOMPARE(Texts::accountFailure(AccountProtocol::authenticate(http, QStringLiteral("taro@example.jp"),
                                                                 QStringLiteral("pw"), state,
                                                                 AuthReader::AccountAndPoints, &started)),
             message);
    QCOMPARE(bodies(), sent);
    // With 200 the reply gives true and 120; with 503 the default-made state stays false and 0.
    QCOMPARE(state.authenticated, status == 200);
    QCOMPARE(state.point, status == 200 ? 120 : 0);
}

// A start-up that ends before the account server answers (a close asked meanwhile) does
// not wait for the answer: the post is cut short at once.
void TestAccountProtocol::startedLogInDroppedWhileUnanswered()
{
    QTcpServer silent; // takes connections and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Origins origins = Origins::get();
    const Origins saved = origins;
    origins.account = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    Origins::setForTesting(origins);
    // Restores the account origin however the test ends, so later slots reach m_server again.
    auto restore = qScopeGuard([&] { Origins::setForTesting(saved); });

    auto started = std::make_unique<StartedLogIn>(QStringLiteral("taro@example.jp"), QStringLiteral("pw"));
    // The drop below happens only once the post is connected and waiting for an answer.
    QVERIFY(silent.waitForNewConnection(5000));
    QElapsedTimer dropping;
    dropping.start();
    // Destroying StartedLogIn must give up the pending post; under 2 s shows it did not wait for
    // the reply.
    started.reset();
    QCOMPARE_LT(dropping.elapsed(), 2000);
}

void TestAccountProtocol::settingsDialogReadsOnlyTheAccount()
{
    // AccountOnly reads whether the account is accepted but leaves the point alone: 120 in the
    // reply, 3 kept.
    answer(200, "<r><isAuthenticated>true</isAuthenticated><point>120</point></r>");
    AuthState state;
    state.point = 3;
    HttpClient http;
    QCOMPARE(
        AccountProtocol::authenticate(http, QStringLiteral("a"), QStringLiteral("b"), state, AuthReader::AccountOnly)
            .kind,
        Failure::Kind::None);
    QVERIFY(state.authenticated);
    QCOMPARE(state.point, 3);
}

void TestAccountProtocol::noServer()
{
    // Starting then stopping a server gives an origin with nothing listening on it.
    LoopbackServer closed;
    closed.start();
    Origins origins = Origins::get();
    const Origins saved = origins;
    origins.account = closed.origin();
    closed.stop();
    Origins::setForTesting(origins);
    auto restore = qScopeGuard([&] { Origins::setForTesting(saved); });

    HttpClient http;
    AuthState state;
    const Failure failure = AccountProtocol::authenticate(http, QStringLiteral("a"), QStringLiteral("b"), state,
                                                          AuthReader::AccountAndPoints);
    // Marked unreachable; the text ends with an empty StatusCode= because no status came back.
    QVERIFY(failure.serverUnreachable);
    const QString message = Texts::accountFailure(failure);
    QVERIFY(message.endsWith(QStringLiteral("\r\n\r\nStatusCode=")));
    QVERIFY(message.startsWith(QStringLiteral("インターネット接続に問題が発生しました。")));
    // Sign-up reports the unreachable server as a lone blank, the shape of 503 with no code.
    QCOMPARE(sendSignUp(http, QStringLiteral("a@b.jp"), true), QStringLiteral(" "));
    // changePassword reports it as a Network failure.
    QCOMPARE(changePassword(http, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("cccc")).failure.kind,
             Failure::Kind::Network);
}

void TestAccountProtocol::bodiesSent_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    // Authentication sends its values as they are, with blanks, plus and & left alone.
    QTest::newRow("authentication unencoded")
        << QStringLiteral("auth") << QByteArray("/_pelorin/auth.php") << QByteArray("m=a+b c@x.jp&p=p&w =1");
    // Sign-up form-encodes the address, + as %2B and a blank as +, and sends an as 1 when notices
    // are wanted and 0 when not.
    QTest::newRow("sign-up encoded, notices wanted") << QStringLiteral("signup1") << QByteArray("/_pelorin/regist.php")
                                                     << QByteArray("email=a%2Bb+c@x.jp&an=1&pr=Q0002");
    QTest::newRow("sign-up, no notices") << QStringLiteral("signup0") << QByteArray("/_pelorin/regist.php")
                                         << QByteArray("email=a%2Bb+c@x.jp&an=0&pr=Q0002");
    // The reminder encodes the address the same way as sign-up.
    QTest::newRow("reminder encoded") << QStringLiteral("reminder") << QByteArray("/_pelorin/reminder.php")
                                      << QByteArray("m=a%2Bb+c@x.jp");
    // The password change is unencoded like authentication: n%41 w arrives exactly as typed.
    QTest::newRow("password change unencoded") << QStringLiteral("change") << QByteArray("/_pelorin/change_pass.php")
                                               << QByteArray("m=a+b c@x.jp&op=p&w =1&np=n%41 w");
}

void TestAccountProtocol::bodiesSent()
{
    QFETCH(QString, request);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    answer(200, "<OK>");
    HttpClient http;
    const QString address = QStringLiteral("a+b c@x.jp");
    AuthState state;
    // Each request name picks one call; replies are ignored, since only what reached the server is
    // checked.
    if (request == QLatin1String("auth"))
        AccountProtocol::authenticate(http, address, QStringLiteral("p&w =1"), state, AuthReader::AccountAndPoints);
    else if (request == QLatin1String("signup1"))
        sendSignUp(http, address, true);
    else if (request == QLatin1String("signup0"))
        sendSignUp(http, address, false);
    else if (request == QLatin1String("reminder"))
        sendReminder(http, address);
    else
        changePassword(http, address, QStringLiteral("p&w =1"), QStringLiteral("n%41 w"));
    QCOMPARE(lastPath(), path);
    QCOMPARE(lastBody(), body);
}

void TestAccountProtocol::signUpReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("outcome");
    // Only a reply that is exactly <OK> makes an account; a trailing line break or a leading blank
    // makes it a failure.
    QTest::newRow("<OK>") << 200 << QByteArray("<OK>") << QStringLiteral("<OK>") << int(SignUpOutcome::Created);
    QTest::newRow("<OK> and a line break")
        << 200 << QByteArray("<OK>\r\n") << QStringLiteral("<OK>\r\n") << int(SignUpOutcome::Failed);
    QTest::newRow("blank before <OK>") << 200 << QByteArray(" <OK>") << QStringLiteral(" <OK>")
                                       << int(SignUpOutcome::Failed);
    // This exact text is the already-registered outcome; any other server text is a failure.
    QTest::newRow("known address") << 200 << QByteArray("このメールアドレスは既に登録済みです。")
                                   << QStringLiteral("このメールアドレスは既に登録済みです。")
                                   << int(SignUpOutcome::AlreadyRegistered);
    QTest::newRow("server's own error") << 200 << QByteArray("メールアドレスが正しくありません。")
                                        << QStringLiteral("メールアドレスが正しくありません。")
                                        << int(SignUpOutcome::Failed);
    // A character the reply's code page cannot hold comes back as ?.
    QTest::newRow("outside the code page")
        << 200 << QByteArray("\xF0\x9F\x98\x80 error") << QStringLiteral("? error") << int(SignUpOutcome::Failed);
    // A failed status gives the code and a blank, and the body is dropped.
    QTest::newRow("503") << 503 << QByteArray("down") << QStringLiteral("503 ") << int(SignUpOutcome::Failed);
}

void TestAccountProtocol::signUpReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, reply);
    QFETCH(int, outcome);
    answer(status, body);
    HttpClient http;
    const QString text = sendSignUp(http, QStringLiteral("new@example.jp"), true);
    QCOMPARE(text, reply);
    // signUpOutcome judges the text sendSignUp returned, not the HTTP reply.
    QCOMPARE(int(signUpOutcome(text)), outcome);
}

void TestAccountProtocol::reminderReplies()
{
    HttpClient http;
    answer(200, "ご登録のメールアドレスにパスワードをメールでお送りしました。");
    // reminderSent holds only for the mailed reply; any other 200 text is returned as it is and is
    // not a success.
    QVERIFY(reminderSent(sendReminder(http, QStringLiteral("a@b.jp"))));
    answer(200, "登録されていないメールアドレスです。");
    const QString refused = sendReminder(http, QStringLiteral("a@b.jp"));
    QCOMPARE(refused, QStringLiteral("登録されていないメールアドレスです。"));
    QVERIFY(!reminderSent(refused));
    // A 404 comes back as the code and a blank, as in sign-up.
    answer(404, "");
    QCOMPARE(sendReminder(http, QStringLiteral("a@b.jp")), QStringLiteral("404 "));
}

void TestAccountProtocol::passwordChange_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("message");
    // changed holds only for the server's changed reply; a refusal's text becomes the message.
    QTest::newRow("changed") << 200 << QByteArray("パスワードを変更いたしました。") << true << QString();
    QTest::newRow("refused") << 200 << QByteArray("現在のパスワードが正しくありません。") << false
                             << QStringLiteral("現在のパスワードが正しくありません。");
    // A 404 and an empty 200 give neither a change nor a message, while a 500 reports a network
    // problem.
    QTest::newRow("404 silent") << 404 << QByteArray() << false << QString();
    QTest::newRow("500") << 500 << QByteArray("oops") << false << Texts::networkProblem(QStringLiteral("500"));
    // A refusal is shown as the server wrote it, but a page-sized answer is cut short.
    const QString longReply = QString(Texts::ServerReplyLimit, QChar(0x3042)) + QStringLiteral("end");
    // Sent ServerReplyLimit + 3 characters, the message keeps ServerReplyLimit - 1 of them and
    // ends in an ellipsis, so it is exactly ServerReplyLimit long.
    QTest::newRow("long refusal cut") << 200 << longReply.toUtf8() << false
                                      << QString(Texts::ServerReplyLimit - 1, QChar(0x3042)) + QChar(0x2026);
    QTest::newRow("200 with an empty body says nothing") << 200 << QByteArray() << false << QString();
}

void TestAccountProtocol::passwordChange()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, changed);
    QFETCH(QString, message);
    answer(status, body);
    HttpClient http;
    const PasswordChange result
        = changePassword(http, QStringLiteral("a@b.jp"), QStringLiteral("1234"), QStringLiteral("5678"));
    QCOMPARE(result.changed, changed);
    QCOMPARE(Texts::accountFailure(result.failure), message);
}

// A main without widgets: these tests need only the core event loop.
QTEST_GUILESS_MAIN(TestAccountProtocol)
#include "TestAccountProtocol.moc"
