// The HTTP client and the account requests over TLS, against real HTTPS servers on
// 127.0.0.1 with certificates this test makes with openssl as it starts: one that checks
// out, and one each expired, for another host, and from an authority nobody trusts. The
// test's own authority is trusted through HttpClient::setAuthoritiesForTesting, since
// Qt 6.4 takes authorities only from the system's store (/etc/ssl/certs).
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "Origins.h"
#include "TestCertificates.h"
#include "Texts.h"
#include "net/AccountProtocol.h"
#include "net/HttpClient.h"

#include <QSslCertificate>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>

using Server = TestCertificates::Server;
using namespace std::chrono_literals;

// Each TLS server is started once for the whole test case. Test functions only look at request
// counts as differences, or as zero for servers that must never be reached.
class TestTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void trustedCertificateChecksOut();
    void certificateProblems_data();
    void certificateProblems();
    void accountRequestsRefused_data();
    void accountRequestsRefused();
    void problemsNamed_data();
    void problemsNamed();
    void formPostFromHttpsNeverGoesToHttp_data();
    void formPostFromHttpsNeverGoesToHttp();

private:
    // map::at throws for a server that isn't in the map. initTestCase fills in all four kinds.
    LoopbackServer &server(Server which) { return *m_servers.at(which); }
    // The counts are atomic because the servers' handlers write them while the test body reads
    // them.
    int hits(Server which) const { return m_hits.at(which)->load(); }
    void pointAccountAt(Server which);

    TestCertificates m_certificates;
    // Keyed by the kind of certificate each server presents, so one data row's Server value picks
    // both the server and its counter.
    std::map<Server, std::unique_ptr<LoopbackServer>> m_servers;
    // Each counter sits behind a unique_ptr because its address is captured by the server's
    // pre-routing handler, and that address must stay fixed.
    std::map<Server, std::unique_ptr<std::atomic<int>>> m_hits;
    LoopbackServer m_plain; // http, where the https server's redirects point
    std::atomic<int> m_plainHits {0};
};

void TestTls::initTestCase()
{
    // Certificates are made when m_certificates is constructed; if that failed, its error text is
    // shown and nothing else runs.
    QVERIFY2(m_certificates.isValid(), qPrintable(m_certificates.error()));
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(m_certificates.authorityFile());
    // Exactly one authority certificate is expected, and it becomes the whole trusted list.
    QCOMPARE(authority.size(), 1);
    HttpClient::setAuthoritiesForTesting(authority);

    // All four servers get identical routes, so a refusal can only come from the certificate each
    // one presents.
    for (Server which : {Server::Good, Server::Expired, Server::WrongHost, Server::UnknownAuthority}) {
        auto tls
            = std::make_unique<LoopbackServer>(m_certificates.certificateFile(which), m_certificates.keyFile(which));
        QVERIFY(tls->isValid());
        auto count = std::make_unique<std::atomic<int>>(0);
        // Every request that reaches the server, whatever its path: a refused certificate
        // must leave this at nought.
        tls->server().set_pre_routing_handler([hits = count.get()](const httplib::Request &, httplib::Response &) {
            ++*hits;
            // Unhandled lets routing go on to the Post and Get handlers below, so counting never
            // answers a request itself.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // matches[1] is the word before ".php": /_pelorin/auth.php gives "auth". That route
        // answers authenticated with point 42, which trustedCertificateChecksOut checks. Any word
        // other than auth or change_pass gets "<OK>".
        tls->server().Post(R"(/_pelorin/(\w+)\.php)", [](const httplib::Request &req, httplib::Response &res) {
            if (req.matches[1] == "auth")
                res.set_content("<auth><isAuthenticated>true</isAuthenticated><point>42</point></auth>", "text/xml");
            else if (req.matches[1] == "change_pass")
                res.set_content("パスワードを変更いたしました", "text/plain; charset=UTF-8");
            else
                res.set_content("<OK>", "text/plain");
        });
        tls->server().Get("/hello", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("hello over TLS", "text/plain");
        });
        // A form post answered with a redirect to plain http on the plain server.
        tls->server().Post("/redirect", [this](const httplib::Request &req, httplib::Response &res) {
            // The target is read from m_plain at request time, after m_plain has started. The
            // status comes from the form's "status" field, and std::stoi throws if that isn't a
            // number.
            res.set_redirect(m_plain.origin().toStdString() + "/echo", std::stoi(req.get_param_value("status")));
        });
        tls->start();
        m_servers[which] = std::move(tls);
        m_hits[which] = std::move(count);
    }
    // GET and POST on /echo share this handler, so a followed redirect is counted whether or not
    // the client turned the POST into a GET.
    auto plain = [this](const httplib::Request &, httplib::Response &res) {
        ++m_plainHits;
        res.set_content("plain", "text/plain");
    };
    m_plain.server().Get("/echo", plain);
    m_plain.server().Post("/echo", plain);
    m_plain.start();
}

void TestTls::cleanupTestCase()
{
    // Clears the test authority so nothing that runs after this test case inherits it.
    HttpClient::setAuthoritiesForTesting({});
    for (auto &[which, tls] : m_servers)
        tls->stop();
    m_plain.stop();
}

void TestTls::init()
{
    // Reset before every test function, so each one starts from the same timeouts.
    HttpClient::setTimeoutsForTesting(30000ms, 60000ms);
}

// Copies the current origins and replaces only the account origin, so AccountProtocol's requests
// go to the chosen server.
void TestTls::pointAccountAt(Server which)
{
    Origins origins = Origins::get();
    origins.account = server(which).origin();
    Origins::setForTesting(origins);
}

void TestTls::trustedCertificateChecksOut()
{
    HttpClient client;
    // Counting from a baseline keeps requests made earlier in the run out of the result; exactly
    // one request must arrive.
    const int before = hits(Server::Good);
    const HttpResponse response = client.get(server(Server::Good).origin() + QStringLiteral("/hello"));
    QCOMPARE(response.statusCode, QStringLiteral("200"));
    QCOMPARE(response.body, QByteArray("hello over TLS"));
    QCOMPARE(hits(Server::Good) - before, 1);

    // The log-in, the one made ahead on its own thread too.
    pointAccountAt(Server::Good);
    AccountProtocol::AuthState state;
    QVERIFY(!AccountProtocol::authenticate(client, QStringLiteral("a@b.jp"), QStringLiteral("pw1234"), state,
                                           AccountProtocol::AuthReader::AccountAndPoints)
                 .isFailure());
    QVERIFY(state.authenticated);
    QCOMPARE(state.point, 42);
    AccountProtocol::StartedLogIn started(QStringLiteral("a@b.jp"), QStringLiteral("pw1234"));
    AccountProtocol::AuthState early;
    // The same log-in again, this time passing the StartedLogIn object, which must succeed just as
    // the direct call did.
    QVERIFY(!AccountProtocol::authenticate(client, QStringLiteral("a@b.jp"), QStringLiteral("pw1234"), early,
                                           AccountProtocol::AuthReader::AccountAndPoints, &started)
                 .isFailure());
    QVERIFY(early.authenticated);
}

void TestTls::certificateProblems_data()
{
    // Adds the server and problem columns, one row for each faulty certificate.
    TestCertificates::addProblemRows();
}

void TestTls::certificateProblems()
{
    QFETCH(Server, server);
    QFETCH(CertificateProblem, problem);
    const QString origin = this->server(server).origin();
    LogCapture capture;
    HttpClient client;
    try {
        // The password goes in both the query string and the form, so the log check below catches
        // a leak from either one.
        client.post(origin + QStringLiteral("/_pelorin/auth.php?p=s3cr3tpw"),
                    {QStringLiteral("m=a@b.jp"), QStringLiteral("p=s3cr3tpw")});
        QFAIL("a certificate that does not check out must refuse the request");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpError::Kind::Certificate);
        QCOMPARE(error.certificateProblem(), problem);
        // No status code, because no HTTP answer ever arrived.
        QCOMPARE(error.statusCode(), QString());
    }
    try {
        client.get(origin + QStringLiteral("/hello"));
        QFAIL("a certificate that does not check out must refuse the request");
    } catch (const HttpError &error) {
        QCOMPARE(error.certificateProblem(), problem);
    }
    // The handshake failed before anything was sent.
    QCOMPARE(hits(server), 0);
    // The log names the origin, without the member's values.
    const QStringList lines = capture.lines();
    // A line has to carry both the pelorin.http category and the full request path.
    QVERIFY2(
        !lines.filter(QStringLiteral("pelorin.http")).filter(origin + QStringLiteral("/_pelorin/auth.php")).isEmpty(),
        qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(!lines.filter(QStringLiteral("certificate refused")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines.filter(QStringLiteral("s3cr3tpw")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestTls::accountRequestsRefused_data()
{
    // Same rows as certificateProblems: each faulty server with its expected problem.
    certificateProblems_data();
}

void TestTls::accountRequestsRefused()
{
    QFETCH(Server, server);
    QFETCH(CertificateProblem, problem);
    pointAccountAt(server);
    HttpClient client;
    const QString address = QStringLiteral("a@b.jp");
    const QString password = QStringLiteral("pw1234");
    // The text every account failure message must start with for this problem.
    const QString expected = Texts::certificateProblem(problem);

    AccountProtocol::AuthState state;
    AccountProtocol::Failure failure = AccountProtocol::authenticate(client, address, password, state,
                                                                     AccountProtocol::AuthReader::AccountAndPoints);
    QCOMPARE(failure.kind, AccountProtocol::Failure::Kind::Certificate);
    QCOMPARE(failure.certificate, problem);
    QVERIFY(!state.authenticated);
    // The message must name the certificate problem first and then also contain the fixed phrase
    // checked below.
    const QString message = Texts::accountFailure(failure);
    QVERIFY2(message.startsWith(expected), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("送信していません")), qPrintable(message));

    // The start-up's log-in, sent ahead from a thread of its own.
    AccountProtocol::StartedLogIn started(address, password);
    failure = AccountProtocol::authenticate(client, address, password, state,
                                            AccountProtocol::AuthReader::AccountAndPoints, &started);
    QCOMPARE(failure.kind, AccountProtocol::Failure::Kind::Certificate);
    QCOMPARE(failure.certificate, problem);

    const AccountProtocol::PasswordChange change
        = AccountProtocol::changePassword(client, address, password, QStringLiteral("pw5678"));
    QVERIFY(!change.changed);
    QCOMPARE(change.failure.kind, AccountProtocol::Failure::Kind::Certificate);
    QCOMPARE(change.failure.certificate, problem);

    // These two report their failure through the pointer passed in, not through a return value.
    AccountProtocol::Failure signUp;
    AccountProtocol::sendSignUp(client, address, true, &signUp);
    QCOMPARE(signUp.certificate, problem);
    AccountProtocol::Failure reminder;
    AccountProtocol::sendReminder(client, address, &reminder);
    QCOMPARE(reminder.certificate, problem);

    // None of the five account calls above reached the server.
    QCOMPARE(hits(server), 0);
}

void TestTls::problemsNamed_data()
{
    QTest::addColumn<CertificateProblem>("problem");
    QTest::addColumn<QString>("named");
    QTest::newRow("expired") << CertificateProblem::Expired << QStringLiteral("有効期限が切れています");
    QTest::newRow("wrong host") << CertificateProblem::WrongHost << QStringLiteral("別のサーバーの証明書です");
    QTest::newRow("unknown authority") << CertificateProblem::UnknownAuthority << QStringLiteral("発行元が不明です");
    QTest::newRow("other") << CertificateProblem::Other << QStringLiteral("証明書が正しくありません");
}

void TestTls::problemsNamed()
{
    QFETCH(CertificateProblem, problem);
    QFETCH(QString, named);
    const QString text = Texts::certificateProblem(problem);
    // Each text opens with the same fixed sentence and puts the problem's name inside the
    // full-width brackets.
    QVERIFY2(text.startsWith(QStringLiteral("サーバーの証明書を確認できません（") + named + QStringLiteral("）。")),
             qPrintable(text));
    QCOMPARE(Texts::certificateProblem(CertificateProblem::None), QString());

    // TLS's own errors, named by the first that applies: the name, the dates, the issuer.
    const QMap<CertificateProblem, QList<QSslError::SslError>> errors {
        {CertificateProblem::WrongHost, {QSslError::UnableToGetLocalIssuerCertificate, QSslError::HostNameMismatch}},
        {CertificateProblem::Expired, {QSslError::CertificateExpired, QSslError::SelfSignedCertificate}},
        {CertificateProblem::UnknownAuthority,
         {QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToVerifyFirstCertificate}},
        {CertificateProblem::Other, {QSslError::CertificateRevoked}},
    };
    QList<QSslError> found;
    for (QSslError::SslError error : errors.value(problem))
        found << QSslError(error);
    QCOMPARE(HttpTransfer::certificateProblemOf(found), problem);
    // No TLS errors at all gives None.
    QCOMPARE(HttpTransfer::certificateProblemOf({}), CertificateProblem::None);
}

void TestTls::formPostFromHttpsNeverGoesToHttp_data()
{
    // Both method-keeping redirects (307, 308) and ones that may turn a POST into a GET (302, 303)
    // must be refused.
    QTest::addColumn<int>("status");
    QTest::newRow("307") << 307;
    QTest::newRow("308") << 308;
    QTest::newRow("302") << 302;
    QTest::newRow("303") << 303;
}

void TestTls::formPostFromHttpsNeverGoesToHttp()
{
    QFETCH(int, status);
    HttpClient client;
    // A baseline, because m_plain counts across the whole test case.
    const int before = m_plainHits;
    try {
        client.post(server(Server::Good).origin() + QStringLiteral("/redirect?status=") + QString::number(status),
                    {QStringLiteral("m=a@b.jp"), QStringLiteral("p=pw1234")});
        QFAIL("a form post over https followed a redirect to http");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpError::Kind::RedirectRefused);
        // The refusal carries the redirect's own status, so the row's status comes back unchanged.
        QCOMPARE(error.statusCode(), QString::number(status));
    }
    // The plain http server saw nothing, whatever method a followed redirect might have used.
    QCOMPARE(m_plainHits - before, 0);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTls)
#include "TestTls.moc"
