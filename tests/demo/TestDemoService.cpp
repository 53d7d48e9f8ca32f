// The demo service as the run command starts it: a real process on free ports, driven
// over HTTP, with the page script run in the real web engine.
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QXmlStreamReader>

#include <csignal>
#include <memory>

namespace {

const QString kDemoAddress = QStringLiteral("demo@pelorin.example");
// Default Content-Type of post(); the authentication rows also send it, or a variant of it,
// explicitly.
const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");
// The exact Content-Type the account origin uses for its plain-text replies to sign-up, reminder
// and password change.
const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=UTF-8");

// pelorin-demo in a child process, read through the lines it prints.
class DemoProcess
{
public:
    // Kills a child that is still running and waits up to 5 s, so a failed test leaves no demo
    // process behind. After cleanupTestCase the shared demo has already exited, and this does
    // nothing.
    ~DemoProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the demo and waits until it has printed its origins and "ready".
    bool start(const QStringList &arguments)
    {
        // The executable path comes from a build-time macro. The arguments are passed as a list,
        // so no shell is involved.
        m_process.start(QStringLiteral(PELORIN_DEMO_PATH), arguments);
        // Returns false if the process cannot be started at all, for example when the path does
        // not exist.
        if (!m_process.waitForStarted(5000))
            return false;
        const int ready = waitForLine(QRegularExpression(QStringLiteral("^ready")), 0);
        if (ready < 0)
            return false;
        static const QRegularExpression originLine(
            QStringLiteral("^(site|account|guest|bet)\\s+(https?://127\\.0\\.0\\.1:(\\d+))\\s"));
        for (int i = 0; i < ready; ++i) {
            const QRegularExpressionMatch match = originLine.match(m_lines.at(i));
            if (match.hasMatch())
                m_origins.insert(match.captured(1), match.captured(2));
        }
        // A name printed twice overwrites its entry, so only four distinct names make the start
        // succeed.
        return m_origins.size() == 4;
    }

    // Gives an empty string for a name that was never printed, and then url() builds a relative
    // URL.
    QString origin(const QString &name) const { return m_origins.value(name); }
    // StrictMode makes a malformed path or query give an invalid URL instead of a repaired one.
    // pathAndQuery must start with "/" because it is appended directly after the port.
    QUrl url(const QString &name, const QString &pathAndQuery) const
    {
        return QUrl(origin(name) + pathAndQuery, QUrl::StrictMode);
    }

    // Index of the first line from `from` on that matches, or -1 after the time-out.
    int waitForLine(const QRegularExpression &pattern, int from, int timeoutMs = 10000)
    {
        // One deadline covers the whole wait, however many chunks of output arrive meanwhile.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // Reads buffered output before searching, so a line that has already arrived is found
            // without blocking.
            readLines();
            // Starting at `from` lets callers ignore lines printed before their own request. They
            // take lineCount() first and pass it here.
            for (int i = from; i < m_lines.size(); ++i) {
                if (pattern.match(m_lines.at(i)).hasMatch())
                    return i;
            }
            // Lines already read have been checked, so giving up after a time-out or an exit
            // cannot miss a line that was printed.
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return -1;
            // Waits at most the remaining time, but never less than 1 ms: remainingTime() can be 0
            // or -1, and -1 would make waitForReadyRead wait without limit.
            m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    // Reads pending output first, so the count includes everything printed so far and can serve as
    // the next `from`.
    int lineCount()
    {
        readLines();
        return static_cast<int>(m_lines.size());
    }
    // Out-of-range indexes give an empty string instead of asserting.
    QString line(int index) const { return m_lines.value(index); }
    QProcess &process() { return m_process; }

private:
    // Standard output arrives in arbitrary chunks. The piece after the last newline stays in
    // m_partial until the rest of its line arrives, so no line is split or dropped.
    void readLines()
    {
        m_partial += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            // Each stored line excludes its '\n'. Lines are decoded as UTF-8 because the demo
            // prints Japanese text too.
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    }

    // Standard error is not read through this class, so only standard output lines are searched.
    QProcess m_process;
    // Complete lines since start, never cleared, so an index returned by waitForLine stays valid
    // for line().
    QStringList m_lines;
    QByteArray m_partial;
    QMap<QString, QString> m_origins;
};

// Plain copies of the reply, so results outlive the QNetworkReply that start them.
struct HttpReply
{
    // Stays 0 when no HTTP response arrived, for a refused connection, a failed TLS handshake or
    // an abort. The HTTPS test relies on that 0.
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Header names are compared case-insensitively and the first match wins. A missing header
    // gives an empty QByteArray, which tests compare against directly.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return {};
    }
    QString text() const { return QString::fromUtf8(body); }
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One blocking request; redirects are not followed, so every status is seen as sent.
HttpReply send(QNetworkAccessManager &manager, const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
               const HeaderList &headers = {}, bool keepAlive = false)
{
    // Each call builds a fresh request, so headers from one call never leak into the next.
    QNetworkRequest request(url);
    // Manual redirect policy: a 3xx answer comes back as it is, and its status can be checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // AlwaysNetwork keeps Qt's cache from answering a conditional request itself, so a 304 seen by
    // a test comes from the demo.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Unless keepAlive is set, "Connection: close" makes each request use a new connection.
    // stopsCleanlyOnSignal passes true to leave one open.
    if (!keepAlive)
        request.setRawHeader("Connection", "close");
    // Caller headers are set after Connection, and setRawHeader replaces a header of the same
    // name, so a caller can override it.
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    // sendCustomRequest carries any verb, so GET and POST take the same path; GET calls pass an
    // empty body.
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    // A local event loop blocks this call while Qt's network handling still runs.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // After 15 s the reply is aborted, which emits finished and ends the loop with status 0. The
    // timer is tied to the reply, so it is dropped once the reply is deleted.
    QTimer::singleShot(15000, reply, &QNetworkReply::abort);
    // A reply that is already finished will not emit finished again, and exec() would then wait
    // forever.
    if (!reply->isFinished())
        loop.exec();
    HttpReply result;
    // A missing status attribute converts to 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    // Deferred deletion: the reply is freed on a later event loop pass, after its data has been
    // copied out.
    reply->deleteLater();
    return result;
}

// The two elements the client reads from an authentication reply.
struct AuthReply
{
    // Element text exactly as the XML holds it, such as "true" or "1200". Left empty when the
    // element is absent.
    QString isAuthenticated;
    QString point;
};

// Finds both elements at any depth. readNextStartElement steps into children, other tokens are
// skipped with readNext, and a parse error makes atEnd() true, which ends the loop with the fields
// found so far.
AuthReply readAuthReply(const QByteArray &xml)
{
    AuthReply result;
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == QLatin1String("isAuthenticated"))
            result.isAuthenticated = reader.readElementText();
        else if (reader.isStartElement() && reader.name() == QLatin1String("point"))
            result.point = reader.readElementText();
        else if (!reader.isStartElement())
            reader.readNext();
    }
    // A later element of the same name would overwrite the earlier value.
    return result;
}

// The text of the element with that id, markup removed (cells hold plain text).
QString cellText(const QString &page, const QString &id)
{
    // Matches the element with that id, any further attributes, then text without '<' up to
    // "</td>". The id is escaped, so characters such as '-' are taken literally.
    const QRegularExpression cell(QStringLiteral("id=\"%1\"[^>]*>([^<]*)</td>").arg(QRegularExpression::escape(id)));
    const QRegularExpressionMatch match = cell.match(page);
    // A missing cell gives a text naming the id instead of an empty string, so a failed QCOMPARE
    // shows which cell was not found.
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<no cell %1>").arg(id);
}

// The log ends every line with CRLF. "a\r\nb\r\n" splits into "a", "b" and "", and the last empty
// piece is removed. Latin-1 is enough because updateLogFormat checks that every byte is ASCII.
QStringList logLines(const QByteArray &body)
{
    QStringList lines = QString::fromLatin1(body).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The C locale makes English day and month names parse on any system locale. A value like "Sun, 06
// Nov 1994 08:49:37 GMT" comes back as a UTC QDateTime, and anything else as an invalid one.
QDateTime parseHttpDate(const QByteArray &value)
{
    const QDateTime read
        = QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    return read.isValid() ? QDateTime(read.date(), read.time(), Qt::UTC) : QDateTime();
}

// Runs a script in the page and waits for its result.
QVariant runScript(QWebEnginePage &page, const QString &script)
{
    // The callback holds its own reference to the result, so if it runs after this function has
    // returned on a time-out, it writes to memory that is still alive.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page.runJavaScript(script, [result](const QVariant &value) { *result = {true, value}; });
    // qWaitFor keeps the event loop running while waiting. After 10 s a marker text is returned,
    // so comparisons against it fail visibly.
    if (!QTest::qWaitFor([&result] { return result->first; }, 10000))
        return QStringLiteral("<script gave no result>");
    return result->second;
}

} // namespace

class TestDemoService : public QObject
{
    Q_OBJECT

private slots:
    // Starts one demo on ports it chooses, shared by most tests. Accounts, mailbox and log carry
    // over between tests, so tests measure against counts taken at their own start.
    void initTestCase();
    // Ends the shared demo with terminate() and requires a normal exit with code 0.
    void cleanupTestCase();

    void printsFourOriginsOnFreePorts();
    void pagesAnswer_data();
    void pagesAnswer();
    void credentialPagesOfferHiddenFields_data();
    void credentialPagesOfferHiddenFields();
    void pageScriptShowsDecodedFields_data();
    void pageScriptShowsDecodedFields();

    void authentication_data();
    void authentication();
    void signUpReminderAndPasswordChange();
    void signUpRefusals_data();
    void signUpRefusals();
    void reminderRefusals_data();
    void reminderRefusals();

    void updateLogFormat();
    void updateLogConditionalGet_data();
    void updateLogConditionalGet();
    void publishAppendsLine();
    void publishRefusals_data();
    void publishRefusals();
    void updateLogRanges_data();
    void updateLogRanges();
    void updateLogGrows();
    void tailCostsTheSameAtAnyLength();

    void bettingPagesShowQuery_data();
    void bettingPagesShowQuery();
    void bettingPageScriptDecodesShiftJis();

    void raceCardDownloads_data();
    void raceCardDownloads();

    void explicitPortsAreUsed();
    void portInUseStopsStart();
    void servesHttpsWithItsAuthority();
    void unusableCertificateFolderStopsStart();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();
    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();

private:
    // origin is a name such as "site", which m_demo turns into the printed address.
    HttpReply get(const QString &origin, const QString &path, const HeaderList &headers = {})
    {
        return send(m_manager, "GET", m_demo->url(origin, path), {}, headers);
    }
    // Always sends a Content-Type, kFormType unless a caller passes another. The authentication
    // rows use this to test other content types.
    HttpReply post(const QString &origin, const QString &path, const QByteArray &form,
                   const QByteArray &contentType = kFormType)
    {
        return send(m_manager, "POST", m_demo->url(origin, path), form, {{"Content-Type", contentType}});
    }
    AuthReply authenticate(const QString &address, const QString &password)
    {
        const QByteArray form = "m=" + QUrl::toPercentEncoding(address) + "&p=" + QUrl::toPercentEncoding(password);
        return readAuthReply(post(QStringLiteral("account"), QStringLiteral("/_pelorin/auth.php"), form).body);
    }
    // The text mailbox holds one "address\tpassword" entry per line. Empty lines are removed,
    // including the empty piece after the last newline, so size() counts mails.
    QStringList mailbox()
    {
        QStringList lines
            = get(QStringLiteral("account"), QStringLiteral("/mailbox.txt")).text().split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }

    // Created in initTestCase, after the application object exists, and destroyed with the test
    // object.
    std::unique_ptr<DemoProcess> m_demo;
    // Shared by most requests. Because send closes connections by default, no connection carries
    // over from one test to the next.
    QNetworkAccessManager m_manager;
};

void TestDemoService::initTestCase()
{
    m_demo = std::make_unique<DemoProcess>();
    // Port 0 for each origin lets the demo choose free ports. --quiet turns off the per-request
    // logging that explicitPortsAreUsed looks for.
    QVERIFY(m_demo->start({QStringLiteral("--site-port"), QStringLiteral("0"), QStringLiteral("--account-port"),
                           QStringLiteral("0"), QStringLiteral("--guest-port"), QStringLiteral("0"),
                           QStringLiteral("--bet-port"), QStringLiteral("0"), QStringLiteral("--quiet")}));
}

void TestDemoService::cleanupTestCase()
{
    // terminate() asks the process to stop rather than killing it, so this checks the demo's own
    // shutdown path.
    QProcess &process = m_demo->process();
    process.terminate();
    // Must exit within 10 s with normal status and code 0. The DemoProcess destructor then finds
    // it no longer running.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestDemoService::printsFourOriginsOnFreePorts()
{
    QSet<QString> ports;
    for (const QString &name :
         {QStringLiteral("site"), QStringLiteral("account"), QStringLiteral("guest"), QStringLiteral("bet")}) {
        const QUrl origin(m_demo->origin(name));
        // QUrl::port() gives -1 when there is no port, so this fails for an origin that was never
        // printed.
        QVERIFY2(origin.port() > 0, qPrintable(name));
        ports.insert(QString::number(origin.port()));
        const HttpReply index = get(name, QStringLiteral("/"));
        QCOMPARE(index.status, 200);
        // startsWith accepts extra parameters after the charset, unlike the exact check in
        // pagesAnswer.
        QVERIFY(index.header("Content-Type").startsWith("text/html; charset=UTF-8"));
    }
    // Four distinct ports: no two origins share a listener.
    QCOMPARE(ports.size(), 4);
    // The demo account is announced where the person starting the demo sees it.
    QVERIFY(
        m_demo->waitForLine(QRegularExpression(QStringLiteral("^demo account: demo@pelorin\\.example / 123456 ")), 0)
        >= 0);
}

// present and absent are substrings that must appear, or must not appear, in the decoded body.
void TestDemoService::pagesAnswer_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // pagesAnswer compares Content-Type exactly, so this value has to match byte for byte.
    const QByteArray html = "text/html; charset=UTF-8";
    const QString site = QStringLiteral("site");
    QTest::newRow("site index links every page") << site << QStringLiteral("/") << 200 << html
                                                 << QStringList {QStringLiteral("href=\"/quenvel/index.php\""),
                                                                 QStringLiteral("href=\"/quenvel/race.php\""),
                                                                 QStringLiteral("href=\"/quenvel/iyosou.php\""),
                                                                 QStringLiteral("href=\"/quenvel/search.php\""),
                                                                 QStringLiteral("href=\"/quenvel/help/top.php\""),
                                                                 QStringLiteral("href=\"/quenvel/yosou.php\""),
                                                                 QStringLiteral("href=\"/quenvel/shutsuba.php\""),
                                                                 QStringLiteral("href=\"/quenvel/syukei.php\""),
                                                                 QStringLiteral("href=\"/quenvel/frame.php\""),
                                                                 QStringLiteral("href=\"/pelorin/sql/sql_log.txt\""),
                                                                 QStringLiteral("href=\"/pelorin/publish\"")}
                                                 << QStringList();
    // Without m and p in the query, the home page shows no greeting and no points element.
    QTest::newRow("home without account")
        << site << QStringLiteral("/quenvel/index.php") << 200 << html
        << QStringList {QStringLiteral("<meta charset=\"UTF-8\">"), QStringLiteral("本日の開催")}
        << QStringList {QStringLiteral("ようこそ"), QStringLiteral("id=\"points\"")};
    // The query carries address, password and a version. The page greets the member, shows the
    // version and writes the points with a thousands separator, while the XML reply gives them as
    // 1200.
    QTest::newRow("home greets the member")
        << site << QStringLiteral("/quenvel/index.php?m=demo%40pelorin.example&p=123456&v=1.1.0.9&t=1") << 200 << html
        << QStringList {QStringLiteral("ようこそ、<strong>demo@pelorin.example</strong> 様"),
                        QStringLiteral("<strong id=\"points\">1,200</strong>"), QStringLiteral("バージョン 1.1.0.9")}
        << QStringList {QStringLiteral("確認できませんでした")};
    // A wrong password still gets status 200. The refusal is a message on the page, and no points
    // are shown.
    QTest::newRow("home refuses a wrong password")
        << site << QStringLiteral("/quenvel/index.php?m=demo%40pelorin.example&p=654321") << 200 << html
        << QStringList {QStringLiteral("会員情報を確認できませんでした")}
        << QStringList {QStringLiteral("ようこそ"), QStringLiteral("1,200")};
    QTest::newRow("race list") << site << QStringLiteral("/quenvel/race.php") << 200 << html
                               << QStringList {QStringLiteral("青嵐ステークス"),
                                               QStringLiteral("shutsuba.php?race=kyoto-11")}
                               << QStringList();
    QTest::newRow("predictions link their race")
        << site << QStringLiteral("/quenvel/iyosou.php") << 200 << html
        << QStringList {QStringLiteral("href=\"/quenvel/yosou.php?race=tokyo-11\""),
                        QStringLiteral("href=\"/quenvel/yosou.php?race=niigata-11\"")}
        << QStringList {QStringLiteral("name=\"ii\"")};
    // The query is sent as percent-encoded UTF-8. Three horses match and the count says so, while
    // a horse that does not match is absent.
    QTest::newRow("search finds by name")
        << site << QStringLiteral("/quenvel/search.php?q=%E3%82%AB%E3%82%BC") << 200 << html
        << QStringList {QStringLiteral("ミドリノカゼ"), QStringLiteral("カゼノトモシビ"), QStringLiteral("ウミカゼ"),
                        QStringLiteral("3 件")}
        << QStringList {QStringLiteral("ゴールドペロリン")};
    // The query is echoed back escaped and must never appear raw inside a value attribute.
    QTest::newRow("search escapes the query")
        << site << QStringLiteral("/quenvel/search.php?q=%3Cscript%3E") << 200 << html
        << QStringList {QStringLiteral("&lt;script&gt;"), QStringLiteral("0 件")}
        << QStringList {QStringLiteral("value=\"<script>")};
    QTest::newRow("help") << site << QStringLiteral("/quenvel/help/top.php") << 200 << html
                          << QStringList {QStringLiteral("ツールバー")} << QStringList();
    // The frame page only embeds a credential page in an iframe and has no hidden field of its
    // own.
    QTest::newRow("frame holds a credential page")
        << site << QStringLiteral("/quenvel/frame.php") << 200 << html
        << QStringList {QStringLiteral("<iframe id=\"credentialFrame\""), QStringLiteral("src=\"/quenvel/yosou.php?")}
        << QStringList {QStringLiteral("name=\"ii\"")};
    // The page parameter chooses which credential page the frame loads.
    QTest::newRow("frame of another credential page")
        << site << QStringLiteral("/quenvel/frame.php?page=syukei") << 200 << html
        << QStringList {QStringLiteral("src=\"/quenvel/syukei.php?")} << QStringList();
    QTest::newRow("publish page") << site << QStringLiteral("/pelorin/publish") << 200 << html
                                  << QStringList {QStringLiteral("method=\"post\" action=\"/pelorin/publish\""),
                                                  QStringLiteral("type=\"submit\"")}
                                  << QStringList();
    QTest::newRow("home opens printable race cards in a new window")
        << site << QStringLiteral("/quenvel/index.php") << 200 << html
        << QStringList {QStringLiteral("href=\"/quenvel/card.php?race=kyoto-11\" target=\"_blank\"")} << QStringList();
    QTest::newRow("windows page") << site << QStringLiteral("/quenvel/windows.php") << 200 << html
                                  << QStringList {QStringLiteral("target=\"_blank\""),
                                                  QStringLiteral("'card', 'width=560,height=480'"),
                                                  QStringLiteral("href=\"/quenvel/popups.php\"")}
                                  << QStringList();
    // The card page has a close button and a link that opens a new window, and it shows no hidden
    // fields.
    QTest::newRow("race card for a popup")
        << site << QStringLiteral("/quenvel/card.php?race=kyoto-11") << 200 << html
        << QStringList {QStringLiteral("京都11R"), QStringLiteral("onclick=\"window.close()\""),
                        QStringLiteral("target=\"_blank\""), QStringLiteral("id=\"session\"")}
        << QStringList {QStringLiteral("name=\"ii\"")};
    // The script line is matched with "&lt;" because the page source holds it HTML-escaped.
    QTest::newRow("many windows") << site << QStringLiteral("/quenvel/popups.php") << 200 << html
                                  << QStringList {QStringLiteral("for (let i = 0; i &lt; 20; ++i) window.open(")}
                                  << QStringList();
    // An unknown page is still HTML in UTF-8, with status 404.
    QTest::newRow("site 404 in Japanese") << site << QStringLiteral("/quenvel/nothing.php") << 404 << html
                                          << QStringList {QStringLiteral("見つかりません")} << QStringList();
    QTest::newRow("flash results") << QStringLiteral("guest") << QStringLiteral("/vellguest/sokuhou/index.html") << 200
                                   << html
                                   << QStringList {QStringLiteral("レース速報"), QStringLiteral("ゴールドペロリン"),
                                                   QStringLiteral("発走前")}
                                   << QStringList();
    QTest::newRow("guest index") << QStringLiteral("guest") << QStringLiteral("/") << 200 << html
                                 << QStringList {QStringLiteral("href=\"/vellguest/sokuhou/index.html\"")}
                                 << QStringList();
    QTest::newRow("bet index") << QStringLiteral("bet") << QStringLiteral("/") << 200 << html
                               << QStringList {QStringLiteral("href=\"/ipat/main.php?ii="),
                                               QStringLiteral("href=\"/ipat/win5.php?ii=")}
                               << QStringList();
    QTest::newRow("account index") << QStringLiteral("account") << QStringLiteral("/") << 200 << html
                                   << QStringList {QStringLiteral("href=\"/mailbox\""),
                                                   QStringLiteral("action=\"/_pelorin/regist.php\"")}
                                   << QStringList();
    // A GET on the authentication path gives 404 and no XML, so that path answers only POST.
    QTest::newRow("auth is a post") << QStringLiteral("account") << QStringLiteral("/_pelorin/auth.php") << 404 << html
                                    << QStringList() << QStringList {QStringLiteral("isAuthenticated")};
    QTest::newRow("style sheet") << QStringLiteral("guest") << QStringLiteral("/static/pelorin.css") << 200
                                 << QByteArray("text/css; charset=UTF-8") << QStringList {QStringLiteral("--turf")}
                                 << QStringList();
    // The script must define the link handler and decode with a Shift_JIS TextDecoder in the
    // browser.
    QTest::newRow("page script") << QStringLiteral("site") << QStringLiteral("/static/pelorin.js") << 200
                                 << QByteArray("text/javascript; charset=UTF-8")
                                 << QStringList {QStringLiteral("function OnGoPatMaker()"),
                                                 QStringLiteral("TextDecoder('shift_jis')")}
                                 << QStringList();
}

void TestDemoService::pagesAnswer()
{
    QFETCH(QString, origin);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    const HttpReply reply = get(origin, path);
    // Status and Content-Type must both match exactly, with no tolerance.
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), contentType);
    const QString text = reply.text();
    // fromUtf8 turns invalid byte sequences into U+FFFD, so finding one means the body is not
    // valid UTF-8.
    QVERIFY2(!text.contains(QChar::ReplacementCharacter), "not UTF-8");
    // Each needle that fails is printed, so one run shows which text was missing or present.
    for (const QString &needle : present)
        QVERIFY2(text.contains(needle), qPrintable(needle));
    for (const QString &needle : absent)
        QVERIFY2(!text.contains(needle), qPrintable(needle));
}

void TestDemoService::credentialPagesOfferHiddenFields_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("yosou") << QStringLiteral("/quenvel/yosou.php");
    QTest::newRow("yosou with race") << QStringLiteral("/quenvel/yosou.php?race=kyoto-11");
    // An unknown race and an extra parameter still produce the hidden fields.
    QTest::newRow("shutsuba with any query") << QStringLiteral("/quenvel/shutsuba.php?x=1&race=unknown");
    QTest::newRow("syukei") << QStringLiteral("/quenvel/syukei.php");
}

void TestDemoService::credentialPagesOfferHiddenFields()
{
    QFETCH(QString, path);
    const HttpReply reply = get(QStringLiteral("site"), path);
    QCOMPARE(reply.status, 200);
    const QString page = reply.text();
    // Exactly one empty hidden input of each name, inside the form the script reads.
    for (const QString &name : {QStringLiteral("ii"), QStringLiteral("i"), QStringLiteral("r"), QStringLiteral("p")}) {
        // The names are plain letters, so they need no regex escaping. The markup must match
        // exactly, with an empty value.
        const QRegularExpression input(QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"\">").arg(name));
        // One exact hidden input per name. The count on the next line rules out a second field of
        // the same name in other markup. The pattern for "i" cannot match name="ii", because the
        // closing quote must follow the "i".
        QCOMPARE(page.count(input), 1);
        QCOMPARE(page.count(QStringLiteral("name=\"%1\"").arg(name)), 1);
    }
    const qsizetype form = page.indexOf(QStringLiteral("<form id=\"frmPat\""));
    QVERIFY(form >= 0);
    // The first name="ii" after the form's opening tag comes before that form's closing tag, so
    // the field lies inside it. The counts above have already proved the field exists.
    QVERIFY(page.indexOf(QStringLiteral("name=\"ii\""), form) < page.indexOf(QStringLiteral("</form>"), form));
    // The page script and the link that calls into it are what pageScriptShowsDecodedFields
    // drives.
    QVERIFY(page.contains(QStringLiteral("href=\"javascript:OnGoPatMaker()\"")));
    QVERIFY(page.contains(QStringLiteral("<script src=\"/static/pelorin.js\">")));
}

void TestDemoService::pageScriptShowsDecodedFields_data()
{
    QTest::addColumn<QString>("path");
    // Each row pairs encoded values with the text the page should show. An empty value shows as
    // （空） and an unreadable one as （形式エラー）.
    QTest::addColumn<QStringList>("values"); // ii, i, r, p as the client writes them
    QTest::addColumn<QStringList>("decoded");
    QTest::addColumn<QString>("status");

    QTest::newRow("ascii") << QStringLiteral("/quenvel/yosou.php?race=tokyo-11")
                           << QStringList {QStringLiteral("049050051"), QStringLiteral("001002003004005006007008"),
                                           QStringLiteral("-016001"), QStringLiteral("001002003004")}
                           << QStringList {QStringLiteral("abc"), QStringLiteral("12345678"), QStringLiteral(" 1"),
                                           QStringLiteral("1234")}
                           << QStringLiteral("4／4");
    // あい is 82 A0 82 A2 in the code page, half-width ﾃｽﾄ is C3 BD C4.
    QTest::newRow("shift_jis, empty and malformed")
        << QStringLiteral("/quenvel/shutsuba.php")
        << QStringList {QStringLiteral("082112082114"), QStringLiteral("147141148"), QString(), QStringLiteral("-000")}
        << QStringList {QStringLiteral("あい"), QStringLiteral("ﾃｽﾄ"), QStringLiteral("（空）"),
                        QStringLiteral("（形式エラー）")}
        << QStringLiteral("3／4");
    // The status counts the fields that arrived non-empty, malformed ones included. The second row
    // has one empty field of four and expects 3／4; with all four empty, the status says nothing
    // was received.
    QTest::newRow("nothing received") << QStringLiteral("/quenvel/syukei.php")
                                      << QStringList {QString(), QString(), QString(), QString()}
                                      << QStringList {QStringLiteral("（空）"), QStringLiteral("（空）"),
                                                      QStringLiteral("（空）"), QStringLiteral("（空）")}
                                      << QStringLiteral("受け取っていません");
}

void TestDemoService::pageScriptShowsDecodedFields()
{
    QFETCH(QString, path);
    QFETCH(QStringList, values);
    QFETCH(QStringList, decoded);
    QFETCH(QString, status);

    // A fresh page for each row, so nothing from an earlier row stays in the DOM.
    QWebEnginePage page;
    // The spy is connected before load(), so a fast loadFinished is not missed.
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(m_demo->url(QStringLiteral("site"), path));
    QVERIFY(loaded.wait(30000));
    // The signal's single argument is true only when the page loaded without error.
    QVERIFY(loaded.first().first().toBool());

    // Fill the fields as the client does, then follow the page's own link.
    const QJsonArray json = QJsonArray::fromStringList(values);
    // Sets ii, i, r and p by index, in that order, then clicks the page's link, so the page's own
    // handler does the decoding.
    runScript(
        page,
        QStringLiteral("(function (v) { var f = document.getElementById('frmPat');"
                       " ['ii', 'i', 'r', 'p'].forEach(function (n, k) { f.elements.namedItem(n).value = v[k]; });"
                       " document.getElementById('lnkPatMaker').click(); })(%1)")
            .arg(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
    // Polls until the result panel is no longer hidden, because the handler may finish after the
    // click returns.
    QTRY_VERIFY_WITH_TIMEOUT(!runScript(page, QStringLiteral("document.getElementById('patResult').hidden")).toBool(),
                             10000);
    // The dec- cells hold decoded text in the same ii, i, r, p order as the row.
    const QVariant shown = runScript(
        page,
        QStringLiteral(
            "['ii', 'i', 'r', 'p'].map(function (n) { return document.getElementById('dec-' + n).textContent; })"));
    QCOMPARE(shown.toStringList(), decoded);
    const QVariant raw = runScript(
        page,
        QStringLiteral(
            "['ii', 'i', 'r', 'p'].map(function (n) { return document.getElementById('raw-' + n).textContent; })"));
    // The raw- cells echo each value as it was written, with （空） for an empty one.
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(raw.toStringList().value(i), values.at(i).isEmpty() ? QStringLiteral("（空）") : values.at(i));
    // contains() leaves room for text around the count.
    QVERIFY(runScript(page, QStringLiteral("document.getElementById('patStatus').textContent"))
                .toString()
                .contains(status));
}

void TestDemoService::authentication_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("authenticated");
    QTest::addColumn<QString>("points");

    QTest::newRow("encoded address") << QByteArray("m=demo%40pelorin.example&p=123456") << kFormType
                                     << QStringLiteral("true") << QStringLiteral("1200");
    // An unencoded '@' is accepted, as the client sends it.
    QTest::newRow("as the client sends it") << QByteArray("m=demo@pelorin.example&p=123456") << kFormType
                                            << QStringLiteral("true") << QStringLiteral("1200");
    // The address is matched without regard to letter case; the password is not, as the next rows
    // show.
    QTest::newRow("address in capitals") << QByteArray("m=DEMO%40Pelorin.Example&p=123456") << kFormType
                                         << QStringLiteral("true") << QStringLiteral("1200");
    // A charset parameter on the form type does not stop the form from being read.
    QTest::newRow("with charset") << QByteArray("m=demo%40pelorin.example&p=123456")
                                  << QByteArray("application/x-www-form-urlencoded; charset=Shift_JIS")
                                  << QStringLiteral("true") << QStringLiteral("1200");
    QTest::newRow("wrong password") << QByteArray("m=demo%40pelorin.example&p=12345") << kFormType
                                    << QStringLiteral("false") << QStringLiteral("0");
    // %20 decodes to a trailing space, and the password with it no longer matches, so the
    // comparison is exact.
    QTest::newRow("password with a suffix") << QByteArray("m=demo%40pelorin.example&p=123456%20") << kFormType
                                            << QStringLiteral("false") << QStringLiteral("0");
    QTest::newRow("unknown address") << QByteArray("m=nobody%40pelorin.example&p=123456") << kFormType
                                     << QStringLiteral("false") << QStringLiteral("0");
    QTest::newRow("no address") << QByteArray("p=123456") << kFormType << QStringLiteral("false")
                                << QStringLiteral("0");
    // The right fields under a non-form content type are refused, so the demo checks Content-Type
    // before it reads the body.
    QTest::newRow("not a form") << QByteArray("m=demo%40pelorin.example&p=123456") << QByteArray("text/plain")
                                << QStringLiteral("false") << QStringLiteral("0");
}

void TestDemoService::authentication()
{
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, authenticated);
    QFETCH(QString, points);

    const HttpReply reply = post(QStringLiteral("account"), QStringLiteral("/_pelorin/auth.php"), form, contentType);
    // Refusals are also status 200 with an XML body; only the element values differ.
    QCOMPARE(reply.status, 200);
    // The reply must start with this exact declaration, including the encoding.
    QVERIFY(reply.body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const AuthReply auth = readAuthReply(reply.body);
    // Compared as text, so "True" or "1" would fail.
    QCOMPARE(auth.isAuthenticated, authenticated);
    QCOMPARE(auth.point, points);
}

void TestDemoService::signUpReminderAndPasswordChange()
{
    const QString address = QStringLiteral("newcomer@example.com");
    const QString account = QStringLiteral("account");
    // The mailbox is shared with other tests, so counts are taken relative to this starting size.
    const int mailsBefore = static_cast<int>(mailbox().size());

    // Sign-up: the exact reply the wizard accepts, and a password "mailed".
    int from = m_demo->lineCount();
    // The exact "<OK>" body with the plain-text type is the reply that counts as a successful
    // sign-up.
    HttpReply reply
        = post(account, QStringLiteral("/_pelorin/regist.php"), "email=newcomer%40example.com&an=1&pr=Q0002");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), kTextType);
    QCOMPARE(reply.body, QByteArray("<OK>"));
    // The demo prints each mail it would send. Group 1 captures the six-digit password, and
    // standard output is the only place the test learns it from.
    const QRegularExpression signUpMail(
        QStringLiteral("^mail to newcomer@example\\.com: password (\\d{6}) \\(sign-up\\)$"));
    // Searches only lines printed after the request, so an older sign-up line cannot match.
    const int mailLine = m_demo->waitForLine(signUpMail, from);
    QVERIFY(mailLine >= 0);
    const QString password = signUpMail.match(m_demo->line(mailLine)).captured(1);
    QStringList mails = mailbox();
    QCOMPARE(mails.size(), mailsBefore + 1);
    // Mailbox entries are the address and the password joined by a tab.
    QCOMPARE(mails.last(), address + QLatin1Char('\t') + password);
    // The HTML mailbox page shows the same password.
    QVERIFY(get(account, QStringLiteral("/mailbox")).text().contains(password));
    AuthReply auth = authenticate(address, password);
    QCOMPARE(auth.isAuthenticated, QStringLiteral("true"));
    // A new account starts with "0" points.
    QCOMPARE(auth.point, QStringLiteral("0"));

    // A second sign-up with the same address, in other letter case.
    reply = post(account, QStringLiteral("/_pelorin/regist.php"), "email=NewComer%40example.com&an=0&pr=Q0002");
    // The same address in other letter case counts as already registered, and the second sign-up
    // mails nothing.
    QCOMPARE(reply.header("Content-Type"), kTextType);
    QVERIFY(reply.text().contains(QStringLiteral("登録済み")));
    QCOMPARE(mailbox().size(), mailsBefore + 1);

    // Reminder: the same password mailed again.
    from = m_demo->lineCount();
    // A reminder mails the existing password and adds one more mailbox entry.
    reply = post(account, QStringLiteral("/_pelorin/reminder.php"), "m=newcomer%40example.com");
    QCOMPARE(reply.header("Content-Type"), kTextType);
    QVERIFY(reply.text().contains(QStringLiteral("パスワードをメールでお送")));
    // The pattern is built with the password directly, which is safe because it is only digits.
    QVERIFY(m_demo->waitForLine(
                QRegularExpression(
                    QStringLiteral("^mail to newcomer@example\\.com: password %1 \\(reminder\\)$").arg(password)),
                from)
            >= 0);
    mails = mailbox();
    QCOMPARE(mails.size(), mailsBefore + 2);
    QCOMPARE(mails.last(), address + QLatin1Char('\t') + password);

    // Password change: refused with a wrong current password or a short new one.
    const QString changed = QStringLiteral("changed");
    const QString success = QStringLiteral("パスワードを変更いたしました");
    // A wrong current password, a new password of only three characters, and an unknown address.
    // All three send '@' unencoded.
    const QList<QByteArray> refused = {"m=newcomer@example.com&op=000000&np=" + changed.toLatin1(),
                                       "m=newcomer@example.com&op=" + password.toLatin1() + "&np=abc",
                                       "m=nobody@example.com&op=" + password.toLatin1() + "&np=" + changed.toLatin1()};
    for (const QByteArray &form : refused) {
        reply = post(account, QStringLiteral("/_pelorin/change_pass.php"), form);
        QCOMPARE(reply.header("Content-Type"), kTextType);
        // Each refusal must be a non-empty message without the success text. The form is printed
        // on failure.
        QVERIFY2(!reply.text().isEmpty() && !reply.text().contains(success), form.constData());
    }
    // After the refusals the original password still works, so none of them changed anything.
    QCOMPARE(authenticate(address, password).isAuthenticated, QStringLiteral("true"));

    reply = post(account, QStringLiteral("/_pelorin/change_pass.php"),
                 "m=newcomer@example.com&op=" + password.toLatin1() + "&np=" + changed.toLatin1());
    QVERIFY(reply.text().contains(success));
    // Once changed, the new password is accepted and the old one is refused.
    QCOMPARE(authenticate(address, changed).isAuthenticated, QStringLiteral("true"));
    QCOMPARE(authenticate(address, password).isAuthenticated, QStringLiteral("false"));
}

void TestDemoService::signUpRefusals_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::newRow("no at sign") << QByteArray("email=not-an-address&an=1&pr=Q0002");
    QTest::newRow("no dot in domain") << QByteArray("email=a%40example&an=1&pr=Q0002");
    QTest::newRow("two dots") << QByteArray("email=a..b%40example.com&an=1&pr=Q0002");
    QTest::newRow("two at signs") << QByteArray("email=a%40b%40example.com&an=1&pr=Q0002");
    // An address with non-ASCII bytes before the '@' is refused.
    QTest::newRow("double-byte") << QByteArray("email=%82%A0%40example.com&an=1&pr=Q0002");
    QTest::newRow("empty address") << QByteArray("email=&an=1&pr=Q0002");
    // The product code must be present and equal to Q0002. The notices flag must be a number;
    // other tests send both 0 and 1.
    QTest::newRow("no product code") << QByteArray("email=someone%40example.com&an=1");
    QTest::newRow("other product code") << QByteArray("email=someone%40example.com&an=1&pr=Q0001");
    QTest::newRow("odd notices flag") << QByteArray("email=someone%40example.com&an=yes&pr=Q0002");
}

void TestDemoService::signUpRefusals()
{
    QFETCH(QByteArray, form);
    const int mailsBefore = static_cast<int>(mailbox().size());
    const HttpReply reply = post(QStringLiteral("account"), QStringLiteral("/_pelorin/regist.php"), form);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), kTextType);
    const QString text = reply.text();
    // A refusal is a non-empty message that is neither the success reply nor the
    // already-registered text.
    QVERIFY(!text.isEmpty());
    QVERIFY(!text.contains(QStringLiteral("<OK>")));
    QVERIFY(!text.contains(QStringLiteral("登録済み")));
    // Must hold at least one hiragana, katakana or common CJK character (ranges 3040–30FF and
    // 4E00–9FFF).
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"))),
             "not a Japanese message");
    // No mail is sent for any refused sign-up.
    QCOMPARE(mailbox().size(), mailsBefore);
}

void TestDemoService::reminderRefusals_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::newRow("unknown address") << QByteArray("m=nobody%40example.com");
    QTest::newRow("no address") << QByteArray("m=");
}

void TestDemoService::reminderRefusals()
{
    QFETCH(QByteArray, form);
    const int mailsBefore = static_cast<int>(mailbox().size());
    const HttpReply reply = post(QStringLiteral("account"), QStringLiteral("/_pelorin/reminder.php"), form);
    QCOMPARE(reply.status, 200);
    QVERIFY(!reply.text().isEmpty());
    // An unknown or empty address gets a message, but not the reminder success text, and no mail.
    QVERIFY(!reply.text().contains(QStringLiteral("パスワードをメールでお送")));
    QCOMPARE(mailbox().size(), mailsBefore);
}

void TestDemoService::updateLogFormat()
{
    const HttpReply reply = get(QStringLiteral("site"), QStringLiteral("/pelorin/sql/sql_log.txt"));
    QCOMPARE(reply.status, 200);
    // startsWith accepts a charset parameter after text/plain.
    QVERIFY(reply.header("Content-Type").startsWith("text/plain"));
    // Both validators must be present, because the conditional tests depend on them.
    QVERIFY(!reply.header("ETag").isEmpty());
    QVERIFY(parseHttpDate(reply.header("Last-Modified")).isValid());
    QVERIFY(reply.body.endsWith("\r\n"));
    // Every byte must be ASCII, below 0x80.
    for (const char c : reply.body)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
    const QStringList lines = logLines(reply.body);
    QVERIFY(!lines.isEmpty());
    // A "yyyy/MM/dd HH:mm:ss" stamp, one space, then at least one printable ASCII character.
    const QRegularExpression shape(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} [\\x20-\\x7E]+$"));
    for (const QString &line : lines) {
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        // The regex alone would accept "2011/13/45 25:61:00". Parsing the first 19 characters also
        // checks that the stamp is a real date and time.
        QVERIFY2(QDateTime::fromString(line.left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss")).isValid(),
                 qPrintable(line));
    }
}

void TestDemoService::updateLogConditionalGet_data()
{
    QTest::addColumn<QString>("ifNoneMatch"); // {etag} stands for the current tag
    QTest::addColumn<QString>("ifModifiedSince"); // {date} for the current Last-Modified
    QTest::addColumn<int>("status");

    // The If-None-Match and If-Modified-Since placeholders are filled in from the current reply.
    QTest::newRow("same tag") << QStringLiteral("{etag}") << QString() << 304;
    // A list counts as a match when any of its tags matches the current one.
    QTest::newRow("tag in a list") << QStringLiteral("\"0000\", {etag}") << QString() << 304;
    // The weak form of the current tag also matches.
    QTest::newRow("weak tag") << QStringLiteral("W/{etag}") << QString() << 304;
    // "*" matches any existing version.
    QTest::newRow("any tag") << QStringLiteral("*") << QString() << 304;
    QTest::newRow("other tag") << QStringLiteral("\"0000\"") << QString() << 200;
    QTest::newRow("same date") << QString() << QStringLiteral("{date}") << 304;
    // A date before the log's Last-Modified gets the full log.
    QTest::newRow("older date") << QString() << QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT") << 200;
    // A date that cannot be read is ignored, so the full log comes back.
    QTest::newRow("unreadable date") << QString() << QStringLiteral("yesterday") << 200;
    // When If-None-Match is present it decides, even though the date alone would have given 304.
    QTest::newRow("tag wins over date") << QStringLiteral("\"0000\"") << QStringLiteral("{date}") << 200;
}

void TestDemoService::updateLogConditionalGet()
{
    QFETCH(QString, ifNoneMatch);
    QFETCH(QString, ifModifiedSince);
    QFETCH(int, status);

    // The validators are read first, so each row compares against the log as it stands now.
    const HttpReply current = get(QStringLiteral("site"), QStringLiteral("/pelorin/sql/sql_log.txt"));
    const QByteArray etag = current.header("ETag");
    const QByteArray date = current.header("Last-Modified");
    HeaderList headers;
    if (!ifNoneMatch.isEmpty())
        headers.append({"If-None-Match", ifNoneMatch.toLatin1().replace("{etag}", etag)});
    if (!ifModifiedSince.isEmpty())
        headers.append({"If-Modified-Since", ifModifiedSince.toLatin1().replace("{date}", date)});

    const HttpReply reply = get(QStringLiteral("site"), QStringLiteral("/pelorin/sql/sql_log.txt"), headers);
    QCOMPARE(reply.status, status);
    // A 304 carries the same ETag and Last-Modified as the full reply.
    QCOMPARE(reply.header("ETag"), etag);
    QCOMPARE(reply.header("Last-Modified"), date);
    // A 304 has an empty body, and a 200 the same log as before.
    QCOMPARE(reply.body, status == 304 ? QByteArray() : current.body);
}

void TestDemoService::publishAppendsLine()
{
    const QString site = QStringLiteral("site");
    const QString logPath = QStringLiteral("/pelorin/sql/sql_log.txt");
    const HttpReply before = get(site, logPath);
    const QStringList linesBefore = logLines(before.body);

    // Without a stamp the line carries the current local time.
    int from = m_demo->lineCount();
    // '+' in the form decodes to a space. The reply body is the line that was appended.
    HttpReply reply = post(site, QStringLiteral("/pelorin/publish"), "note=odds+update");
    QCOMPARE(reply.status, 200);
    const QString line = reply.text().trimmed();
    QVERIFY(line.endsWith(QStringLiteral(" odds update")));
    // The stamp is exactly 19 characters: "yyyy/MM/dd HH:mm:ss".
    const QDateTime stamp = QDateTime::fromString(line.left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    QVERIFY(stamp.isValid());
    // Without a stamp the time must be within 5 s of this machine's local time.
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) <= 5);
    // The line is escaped before it goes into the pattern, because it can hold regex characters.
    QVERIFY(m_demo->waitForLine(
                QRegularExpression(QStringLiteral("^published ") + QRegularExpression::escape(line) + QLatin1Char('$')),
                from)
            >= 0);

    HttpReply after = get(site, logPath);
    QStringList lines = logLines(after.body);
    // One more line, with every earlier line unchanged, so publishing only appends.
    QCOMPARE(lines.size(), linesBefore.size() + 1);
    QCOMPARE(lines.mid(0, linesBefore.size()), linesBefore);
    QCOMPARE(lines.last(), line);
    QVERIFY(after.header("ETag") != before.header("ETag"));
    // Last-Modified must move forward, compared as parsed dates rather than as strings.
    QVERIFY(parseHttpDate(after.header("Last-Modified")) > parseHttpDate(before.header("Last-Modified")));
    // A reader holding the old version gets the new one in full.
    QCOMPARE(get(site, logPath, {{"If-None-Match", before.header("ETag")}}).status, 200);
    QCOMPARE(get(site, logPath, {{"If-Modified-Since", before.header("Last-Modified")}}).status, 200);

    // A given stamp, right away after the first: still a new version.
    reply = post(site, QStringLiteral("/pelorin/publish"), "stamp=2011%2F07%2F22+09%3A00%3A00&note=");
    QCOMPARE(reply.status, 200);
    const HttpReply last = get(site, logPath);
    lines = logLines(last.body);
    QCOMPARE(lines.last(), QStringLiteral("2011/07/22 09:00:00"));
    // The second publish came within the same second, yet the date check with the previous
    // Last-Modified still gives 200, so Last-Modified advances on every new version.
    QCOMPARE(get(site, logPath, {{"If-Modified-Since", after.header("Last-Modified")}}).status, 200);
    // The newest tag gives 304, so the new version is stable once read.
    QCOMPARE(get(site, logPath, {{"If-None-Match", last.header("ETag")}}).status, 304);
}

void TestDemoService::publishRefusals_data()
{
    QTest::addColumn<QByteArray>("form");
    // A non-ASCII stamp is refused.
    QTest::newRow("double-byte stamp") << QByteArray("stamp=%E3%81%82");
    // CR LF in the stamp would split one entry into two lines.
    QTest::newRow("line break in stamp") << QByteArray("stamp=2011%2F07%2F22%0D%0A2011%2F07%2F23");
    QTest::newRow("control character in note") << QByteArray("note=a%01b");
    // A stamp of 81 characters is refused.
    QTest::newRow("overlong stamp") << "stamp=" + QByteArray(81, '1');
}

void TestDemoService::publishRefusals()
{
    QFETCH(QByteArray, form);
    const QString site = QStringLiteral("site");
    const QString logPath = QStringLiteral("/pelorin/sql/sql_log.txt");
    const QByteArray etag = get(site, logPath).header("ETag");
    const HttpReply reply = post(site, QStringLiteral("/pelorin/publish"), form);
    // Every refusal is status 400.
    QCOMPARE(reply.status, 400);
    // The old tag still gives 304, so a refused publish leaves the log as it was.
    QCOMPARE(get(site, logPath, {{"If-None-Match", etag}}).status, 304);
}

void TestDemoService::updateLogRanges_data()
{
    // The Range and If-Range placeholders are filled in from the whole log.
    QTest::addColumn<QByteArray>("range"); // {beyond}: the first byte past the end
    QTest::addColumn<QByteArray>("ifRange"); // {etag}: the current tag
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("from"); // the part's first byte; below 0 counts from the end
    QTest::addColumn<int>("length"); // -1: to the end

    // from -30 is resolved against the log size in the test: for a 500-byte log the part is bytes
    // 470 to 499.
    QTest::newRow("the last 30 bytes") << QByteArray("bytes=-30") << QByteArray() << 206 << -30 << -1;
    // A suffix longer than the log gives the whole log as a 206 that starts at byte 0.
    QTest::newRow("more than there is: all") << QByteArray("bytes=-100000") << QByteArray() << 206 << 0 << -1;
    QTest::newRow("from a byte on") << QByteArray("bytes=10-") << QByteArray() << 206 << 10 << -1;
    // Both ends are inclusive, so 0-18 is 19 bytes.
    QTest::newRow("first and last byte") << QByteArray("bytes=0-18") << QByteArray() << 206 << 0 << 19;
    // A start at the log's size is the first byte past the end, which is unsatisfiable and gives
    // 416.
    QTest::newRow("past the end") << QByteArray("bytes={beyond}-") << QByteArray() << 416 << 0 << 0;
    // More than one range is not split into parts; the whole log comes back as a 200.
    QTest::newRow("several ranges: the whole log") << QByteArray("bytes=0-1,5-6") << QByteArray() << 200 << 0 << -1;
    // An If-Range that matches the current tag lets the range apply.
    QTest::newRow("If-Range of this version") << QByteArray("bytes=-30") << QByteArray("{etag}") << 206 << -30 << -1;
    // An If-Range for another version gets the whole log instead of a part.
    QTest::newRow("If-Range of another version") << QByteArray("bytes=-30") << QByteArray("\"0000\"") << 200 << 0 << -1;
}

void TestDemoService::updateLogRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, ifRange);
    QFETCH(int, status);
    QFETCH(int, from);
    QFETCH(int, length);

    const QString logPath = QStringLiteral("/pelorin/sql/sql_log.txt");
    const HttpReply whole = get(QStringLiteral("site"), logPath);
    const QByteArray log = whole.body;
    // More than 100 bytes, so the -30 and 0-18 parts are smaller than the whole log and can be
    // told apart from it.
    QVERIFY(log.size() > 100);
    // replace() changes the fetched copy in place. For a 500-byte log "bytes={beyond}-" becomes
    // "bytes=500-".
    HeaderList headers {{"Range", range.replace("{beyond}", QByteArray::number(log.size()))}};
    if (!ifRange.isEmpty())
        headers.append({"If-Range", ifRange.replace("{etag}", whole.header("ETag"))});
    const HttpReply reply = get(QStringLiteral("site"), logPath, headers);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("ETag"), whole.header("ETag"));
    // Every reply, including 416 and 200, says that byte ranges are supported.
    QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
    // For a 500-byte log, from -30 gives first 470 and length -1 gives size 30, so the expected
    // Content-Range is "bytes 470-499/500".
    const qsizetype first = from < 0 ? log.size() + from : from;
    const qsizetype size = length < 0 ? log.size() - first : length;
    if (status == 416) {
        QCOMPARE(reply.header("Content-Range"), "bytes */" + QByteArray::number(log.size()));
    } else if (status == 206) {
        QCOMPARE(reply.header("Content-Range"),
                 "bytes " + QByteArray::number(first) + '-' + QByteArray::number(first + size - 1) + '/'
                     + QByteArray::number(log.size()));
        QCOMPARE(reply.body, log.mid(first, size));
    } else {
        // A full 200 has no Content-Range header.
        QVERIFY(reply.header("Content-Range").isEmpty());
        QCOMPARE(reply.body, log);
    }
    // The validators still come first: an unchanged log is a 304, ranges or not.
    QCOMPARE(
        get(QStringLiteral("site"), logPath, headers + HeaderList {{"If-None-Match", whole.header("ETag")}}).status,
        304);
}

// Growing changes the shared log's size for the tests that run after this one.
void TestDemoService::updateLogGrows()
{
    const QString site = QStringLiteral("site");
    const QString logPath = QStringLiteral("/pelorin/sql/sql_log.txt");
    const HttpReply before = get(site, logPath);
    const QStringList linesBefore = logLines(before.body);

    int from = m_demo->lineCount();
    // The reply is the log's new size in bytes.
    HttpReply reply = post(site, QStringLiteral("/pelorin/grow"), "size=300000");
    QCOMPARE(reply.status, 200);
    const qsizetype grown = reply.text().trimmed().toLongLong();
    // At least the requested size and under 100 bytes more.
    QVERIFY2(grown >= 300000 && grown < 300100, qPrintable(reply.text()));
    // The demo also prints the new size on standard output.
    QVERIFY(m_demo->waitForLine(QRegularExpression(QStringLiteral("^update log grown to %1 bytes$").arg(grown)), from)
            >= 0);

    // Older history before the lines the log had, which stay as they were, last line included.
    const HttpReply after = get(site, logPath);
    QCOMPARE(after.body.size(), grown);
    // The old log is an exact suffix of the new one, so growth adds lines only at the front.
    QVERIFY(after.body.endsWith(before.body));
    QVERIFY(after.header("ETag") != before.header("ETag"));
    const QStringList lines = logLines(after.body);
    QCOMPARE(lines.last(), linesBefore.last());
    // Lines start with a "yyyy/MM/dd HH:mm:ss" stamp, so string order is time order and the new
    // first line is older.
    QVERIFY(lines.first() < linesBefore.first());
    QVERIFY(lines.first().endsWith(QStringLiteral(" history")));
    QVERIFY(QDateTime::fromString(lines.first().left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss")).isValid());
    // A size it already has changes nothing.
    QCOMPARE(post(site, QStringLiteral("/pelorin/grow"), "size=10").text().trimmed().toLongLong(), grown);
    // The tag is unchanged, so no new version was made.
    QCOMPARE(get(site, logPath, {{"If-None-Match", after.header("ETag")}}).status, 304);

    // Not a number, empty, negative, too large, and no size field at all: each is refused with
    // 400.
    for (const QByteArray &bad : {QByteArray("size=abc"), QByteArray("size="), QByteArray("size=-5"),
                                  QByteArray("size=999999999999"), QByteArray("")}) {
        QCOMPARE(post(site, QStringLiteral("/pelorin/grow"), bad).status, 400);
    }
}

void TestDemoService::tailCostsTheSameAtAnyLength()
{
    // A demo of its own, its log grown at start and then while it runs, as the benchmark does.
    DemoProcess demo;
    // A second demo with its own log, so growing it to 50 MiB leaves the shared demo alone.
    // --log-size sets the size at start.
    QVERIFY(demo.start({QStringLiteral("--site-port=0"), QStringLiteral("--account-port=0"),
                        QStringLiteral("--guest-port=0"), QStringLiteral("--bet-port=0"), QStringLiteral("--quiet"),
                        QStringLiteral("--log-size"), QStringLiteral("1024")}));
    const QUrl logUrl = demo.url(QStringLiteral("site"), QStringLiteral("/pelorin/sql/sql_log.txt"));
    QByteArray lastLine;
    // 1 KiB, 1 MiB and 50 MiB. The first size comes from the start argument, so only the later
    // ones are grown.
    for (const qint64 size : {qint64(1024), qint64(1024) * 1024, qint64(50) * 1024 * 1024}) {
        if (size > 1024) {
            const HttpReply grown
                = send(m_manager, "POST", demo.url(QStringLiteral("site"), QStringLiteral("/pelorin/grow")),
                       "size=" + QByteArray::number(size), {{"Content-Type", kFormType}});
            QCOMPARE(grown.status, 200);
        }
        // What the notifier asks for: the last 4 KiB, uncompressed.
        QElapsedTimer clock;
        // The clock covers only the tail request, not the growing.
        clock.start();
        // identity keeps the body uncompressed, so its size is comparable with the range.
        const HttpReply tail
            = send(m_manager, "GET", logUrl, {}, {{"Range", "bytes=-4096"}, {"Accept-Encoding", "identity"}});
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(tail.status, 206);
        // "bytes 470-499/500" splits on '/' into "bytes 470-499" and "500".
        const QList<QByteArray> extent = tail.header("Content-Range").split('/');
        QCOMPARE(extent.size(), 2);
        const qint64 total = extent.at(1).toLongLong();
        // Growing may overshoot by under 100 bytes, as updateLogGrows also allows.
        QVERIFY2(total >= size && total < size + 100, extent.at(1).constData());
        // 4096 bytes, or the whole log if it is smaller.
        QCOMPARE(tail.body.size(), qMin<qint64>(4096, total));
        // The part must end at the last byte, total - 1.
        QCOMPARE(extent.at(0),
                 "bytes " + QByteArray::number(total - tail.body.size()) + '-' + QByteArray::number(total - 1));
        // The same last line at every length.
        const QByteArray last = tail.body.mid(tail.body.lastIndexOf("\r\n", tail.body.size() - 3) + 2);
        // Growth only adds older lines in front, so the last line is the same at every size.
        if (!lastLine.isEmpty())
            QCOMPARE(last, lastLine);
        lastLine = last;
        // Timings are printed for comparison and are not checked.
        qInfo("log of %lld bytes: a tail read brought %lld body bytes in %lld ms", total, qint64(tail.body.size()),
              elapsed);
    }
}

void TestDemoService::bettingPagesShowQuery_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // Both lists hold the cells in the order ii, i, p, r, unlike the credential pages.
    QTest::addColumn<QStringList>("raw"); // ii, i, p, r
    QTest::addColumn<QStringList>("decoded"); // ii, i, p, r

    const QString normal = QStringLiteral("通常投票");
    QTest::newRow("normal voting") << QStringLiteral("/ipat/main.php?ii=049050051&i=-016&p=001002003004&r=005006007008")
                                   << normal
                                   << QStringList {QStringLiteral("049050051"), QStringLiteral("-016"),
                                                   QStringLiteral("001002003004"), QStringLiteral("005006007008")}
                                   << QStringList {QStringLiteral("abc"), QStringLiteral(" "), QStringLiteral("1234"),
                                                   QStringLiteral("5678")};
    QTest::newRow("win5 voting") << QStringLiteral("/ipat/win5.php?ii=017018&i=000&p=009&r=001")
                                 << QStringLiteral("WIN5投票")
                                 << QStringList {QStringLiteral("017018"), QStringLiteral("000"), QStringLiteral("009"),
                                                 QStringLiteral("001")}
                                 << QStringList {QStringLiteral("AB"), QStringLiteral("0"), QStringLiteral("9"),
                                                 QStringLiteral("1")};
    // A malformed value shows as （形式エラー）, an empty one as （空）, and a parameter that is absent as
    // （なし）.
    QTest::newRow("malformed, empty and missing")
        << QStringLiteral("/ipat/main.php?ii=zz&i=-000&p=") << normal
        << QStringList {QStringLiteral("zz"), QStringLiteral("-000"), QStringLiteral("（空）"),
                        QStringLiteral("（なし）")}
        << QStringList {QStringLiteral("（形式エラー）"), QStringLiteral("（形式エラー）"), QStringLiteral("（空）"),
                        QStringLiteral("（なし）")};
    // Markup in a value is shown escaped in the raw cell. A value with a sign can also be
    // malformed, as with i and p here.
    QTest::newRow("markup is shown, not run")
        << QStringLiteral("/ipat/main.php?ii=%3Cb%3E&i=208&p=-049") << normal
        << QStringList {QStringLiteral("&lt;b&gt;"), QStringLiteral("208"), QStringLiteral("-049"),
                        QStringLiteral("（なし）")}
        << QStringList {QStringLiteral("（形式エラー）"), QStringLiteral("（形式エラー）"),
                        QStringLiteral("（形式エラー）"), QStringLiteral("（なし）")};
    // The server leaves this decoding to the page script. Its cell shows a byte count instead: 12
    // digits in groups of three give 4 bytes.
    QTest::newRow("shift_jis left to the page script")
        << QStringLiteral("/ipat/main.php?ii=082112082114") << normal
        << QStringList {QStringLiteral("082112082114"), QStringLiteral("（なし）"), QStringLiteral("（なし）"),
                        QStringLiteral("（なし）")}
        << QStringList {QStringLiteral("（Shift_JIS 4 バイト）"), QStringLiteral("（なし）"),
                        QStringLiteral("（なし）"), QStringLiteral("（なし）")};
}

void TestDemoService::bettingPagesShowQuery()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QStringList, raw);
    QFETCH(QStringList, decoded);

    // A plain HTTP fetch runs no script, so these are the cells as the server wrote them.
    const HttpReply reply = get(QStringLiteral("bet"), path);
    QCOMPARE(reply.status, 200);
    const QString page = reply.text();
    // The heading differs between the normal and the WIN5 pages.
    QVERIFY(page.contains(QStringLiteral("<h1>%1</h1>").arg(title)));
    const QStringList names = {QStringLiteral("ii"), QStringLiteral("i"), QStringLiteral("p"), QStringLiteral("r")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        QCOMPARE(cellText(page, QStringLiteral("raw-") + names.at(i)), raw.at(i));
        QCOMPARE(cellText(page, QStringLiteral("dec-") + names.at(i)), decoded.at(i));
    }
}

// In the web engine the page script replaces the server's placeholder in the dec- cells with the
// decoded text.
void TestDemoService::bettingPageScriptDecodesShiftJis()
{
    QWebEnginePage page;
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(m_demo->url(QStringLiteral("bet"), QStringLiteral("/ipat/win5.php?ii=082112082114&i=147141148&p=001")));
    QVERIFY(loaded.wait(30000));
    QVERIFY(loaded.first().first().toBool());
    // Only the three fields in the query are read; r is absent from this URL.
    const QVariant cells = runScript(
        page,
        QStringLiteral(
            "['ii', 'i', 'p'].map(function (n) { return document.getElementById('dec-' + n).textContent; })"));
    QCOMPARE(cells.toStringList(), (QStringList {QStringLiteral("あい"), QStringLiteral("ﾃｽﾄ"), QStringLiteral("1")}));
}

void TestDemoService::raceCardDownloads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("asciiName");
    QTest::addColumn<QString>("name");
    QTest::newRow("race card as PDF") << QStringLiteral("/quenvel/download/shutsuba.pdf?race=kyoto-11")
                                      << QByteArray("application/pdf") << QStringLiteral("shutsuba-kyoto-11.pdf")
                                      << QStringLiteral("出馬表_京都11R.pdf");
    QTest::newRow("data as CSV") << QStringLiteral("/quenvel/download/shutsuba.csv?race=kyoto-11")
                                 << QByteArray("text/csv; charset=UTF-8") << QStringLiteral("shutsuba-kyoto-11.csv")
                                 << QStringLiteral("出馬表_京都11R.csv");
}

void TestDemoService::raceCardDownloads()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, asciiName);
    QFETCH(QString, name);
    // The race card page offers both files of its race.
    const QString page = get(QStringLiteral("site"), QStringLiteral("/quenvel/shutsuba.php?race=kyoto-11")).text();
    // The race card page links to both downloads with this exact path.
    QVERIFY(page.contains(QStringLiteral("href=\"%1\"").arg(path)));

    const HttpReply reply = get(QStringLiteral("site"), path);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), contentType);
    // Saved, not shown, under an ASCII name for old browsers and the Japanese one for others.
    const QString disposition = QString::fromUtf8(reply.header("Content-Disposition"));
    // attachment makes the browser save the file. The quoted ASCII name comes first, then
    // filename* with the UTF-8'' prefix.
    QVERIFY2(disposition.startsWith(QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''").arg(asciiName)),
             qPrintable(disposition));
    // The text after "''" is percent-decoded and must give the Japanese name.
    QCOMPARE(QUrl::fromPercentEncoding(disposition.section(QStringLiteral("''"), 1).toUtf8()), name);

    // What a member reads in the file: the race and every horse of it, with its rider.
    QString text;
    if (contentType == "application/pdf") {
        // The body must open with the PDF header line and end with the end-of-file marker.
        QVERIFY(reply.body.startsWith("%PDF-1.4\n"));
        QVERIFY(reply.body.endsWith("%%EOF\n"));
        // findExecutable gives an empty path when the tool is not on PATH, which fails the test
        // with a setup hint.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        QVERIFY2(!pdftotext.isEmpty(), "pdftotext (poppler-utils) is needed: scripts/setup installs it");
        QProcess reader;
        // Text comes out as UTF-8. The first "-" reads the PDF from standard input and the second
        // writes the text to standard output.
        reader.start(pdftotext,
                     {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-"), QStringLiteral("-")});
        reader.write(reply.body);
        // Closing the write channel gives the tool end of input, so it can finish.
        reader.closeWriteChannel();
        QVERIFY(reader.waitForFinished(20000));
        QCOMPARE(reader.exitCode(), 0);
        // No output on standard error, so the tool read the file without warnings.
        QCOMPARE(reader.readAllStandardError(), QByteArray());
        text = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("京都11R 若葉賞")), qPrintable(text));
    } else {
        // The CSV starts with a UTF-8 byte order mark.
        QVERIFY(reply.body.startsWith("\xEF\xBB\xBF"));
        // The three mark bytes are skipped before decoding, and lines are split on CRLF.
        const QStringList lines = QString::fromUtf8(reply.body.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.first(), QStringLiteral("レース,コース,発走,馬番,馬名,騎手,単勝,予想印,着順"));
        QCOMPARE(lines.size(), 1 + 8 + 1); // heading, horses, the empty rest after the last line end
        // The third horse's row, with every field exact.
        QCOMPARE(lines.at(3), QStringLiteral("京都11R 若葉賞,芝2000m,15:35,3,キンイロノツバサ,金城 匠,2.2,◎,1"));
        text = lines.join(QLatin1Char('\n'));
    }
    // Both formats must contain these names, which include horses and a rider.
    for (const QString &horse : {QStringLiteral("ベルデパルク"), QStringLiteral("キンイロノツバサ"),
                                 QStringLiteral("ツキミソウ"), QStringLiteral("月岡 樹")})
        QVERIFY2(text.contains(horse), qPrintable(horse));
}

void TestDemoService::explicitPortsAreUsed()
{
    // Ports that were free a moment ago.
    QList<quint16> ports;
    {
        // Four listeners on port 0 each get a free port. Leaving the block closes them before the
        // demo starts.
        QTcpServer probes[4];
        for (QTcpServer &probe : probes) {
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            ports.append(probe.serverPort());
        }
    }
    DemoProcess demo;
    // Mixes the "--opt=value" and "--opt value" forms. --quiet is left out so requests get logged.
    QVERIFY(demo.start({QStringLiteral("--site-port=%1").arg(ports[0]), QStringLiteral("--account-port"),
                        QString::number(ports[1]), QStringLiteral("--guest-port=%1").arg(ports[2]),
                        QStringLiteral("--bet-port"), QString::number(ports[3])}));
    const QStringList names
        = {QStringLiteral("site"), QStringLiteral("account"), QStringLiteral("guest"), QStringLiteral("bet")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The printed origin must be plain http on exactly the port that was given.
        QCOMPARE(demo.origin(names.at(i)), QStringLiteral("http://127.0.0.1:%1").arg(ports.at(i)));
        QCOMPARE(send(m_manager, "GET", demo.url(names.at(i), QStringLiteral("/"))).status, 200);
    }
    // Without --quiet every request is logged.
    QVERIFY(demo.waitForLine(QRegularExpression(QStringLiteral("^\\[bet\\] GET / -> 200$")), 0) >= 0);
}

void TestDemoService::portInUseStopsStart()
{
    // This listener stays open while the demo starts, so the guest port is taken.
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
    QProcess demo;
    demo.start(QStringLiteral(PELORIN_DEMO_PATH),
               {QStringLiteral("--site-port"), QStringLiteral("0"), QStringLiteral("--account-port"),
                QStringLiteral("0"), QStringLiteral("--guest-port"), QString::number(busy.serverPort()),
                QStringLiteral("--bet-port"), QStringLiteral("0")});
    QVERIFY(demo.waitForFinished(10000));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    // Exit code 1 for a port that cannot be bound, unlike code 2 for bad arguments.
    QCOMPARE(demo.exitCode(), 1);
    // Standard error names the address that could not be bound.
    QVERIFY(
        QString::fromUtf8(demo.readAllStandardError()).contains(QStringLiteral("127.0.0.1:%1").arg(busy.serverPort())));
    // "ready" is never printed when start fails.
    QVERIFY(!demo.readAllStandardOutput().contains("ready"));
}

void TestDemoService::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("not a number") << QStringList {QStringLiteral("--site-port"), QStringLiteral("abc")};
    // 70000 is above the largest port number, 65535.
    QTest::newRow("too large") << QStringList {QStringLiteral("--bet-port=70000")};
    QTest::newRow("missing value") << QStringList {QStringLiteral("--guest-port")};
    QTest::newRow("unknown option") << QStringList {QStringLiteral("--verbose")};
    QTest::newRow("log size not a number") << QStringList {QStringLiteral("--log-size"), QStringLiteral("1M")};
    QTest::newRow("log size too large") << QStringList {QStringLiteral("--log-size"), QStringLiteral("999999999999")};
    QTest::newRow("log size missing") << QStringList {QStringLiteral("--log-size")};
}

void TestDemoService::badArgumentsAreRefused()
{
    QFETCH(QStringList, arguments);
    QProcess demo;
    demo.start(QStringLiteral(PELORIN_DEMO_PATH), arguments);
    QVERIFY(demo.waitForFinished(10000));
    // Exit code 2 means the arguments were refused, with a message on standard error.
    QCOMPARE(demo.exitCode(), 2);
    QVERIFY(!demo.readAllStandardError().isEmpty());
    QVERIFY(!demo.readAllStandardOutput().contains("ready"));
}

void TestDemoService::stopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestDemoService::stopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    DemoProcess demo;
    QVERIFY(demo.start({QStringLiteral("--site-port=0"), QStringLiteral("--account-port=0"),
                        QStringLiteral("--guest-port=0"), QStringLiteral("--bet-port=0"), QStringLiteral("--quiet")}));
    // A browser keeps its connection open; the demo must still stop.
    QNetworkAccessManager manager;
    // keepAlive leaves this connection open in the manager while the signal is sent.
    QCOMPARE(send(manager, "GET", demo.url(QStringLiteral("site"), QStringLiteral("/")), {}, {}, true).status, 200);

    QElapsedTimer clock;
    clock.start();
    // POSIX kill sends the row's signal to the demo's process id and returns 0 on success.
    QCOMPARE(::kill(static_cast<pid_t>(demo.process().processId()), signal), 0);
    QVERIFY(demo.process().waitForFinished(10000));
    // A normal exit with code 0 and a final "stopped" line, despite the open connection.
    QCOMPARE(demo.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.process().exitCode(), 0);
    QVERIFY(demo.waitForLine(QRegularExpression(QStringLiteral("^stopped$")), 0) >= 0);
    // The time to stop is printed and is not checked.
    qInfo("stopped %lld ms after the signal", static_cast<long long>(clock.elapsed()));
}

namespace {

// scripts/make-demo-ca into the folder; true when it ended well.
bool makeDemoCa(const QString &folder)
{
    QProcess script;
    // The script path comes from a build-time macro, and the folder is its only argument.
    script.start(QStringLiteral(PELORIN_MAKE_DEMO_CA), {folder});
    // Succeeds only if the script finishes within 60 s, exits normally and returns 0.
    return script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // Gives an empty array when the file cannot be opened, which the non-empty check in the caller
    // catches.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// With --tls-dir every origin is https, with the certificate scripts/make-demo-ca made once
// (and keeps when run again): refused by a client that does not trust its authority,
// answered for one that does; the pages link to the https origins.
void TestDemoService::servesHttpsWithItsAuthority()
{
    QTemporaryDir dir;
    // The folder does not exist yet; the script creates it inside the temporary directory, which
    // is removed at the end.
    const QString folder = dir.filePath(QStringLiteral("demo-tls"));
    QVERIFY(makeDemoCa(folder));
    // Neither private key may be readable or writable by group or others.
    for (const char *key : {"ca.key", "server.key"}) {
        const QFile::Permissions others = QFile(folder + QLatin1Char('/') + QLatin1String(key)).permissions()
            & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther);
        QCOMPARE(others, QFile::Permissions());
    }
    // Both certificates together, so that a second run can be checked byte for byte.
    const QByteArray made
        = contentOf(folder + QStringLiteral("/ca.crt")) + contentOf(folder + QStringLiteral("/server.crt"));
    QVERIFY(!made.isEmpty());
    // Running the script again must keep both certificates unchanged.
    QVERIFY(makeDemoCa(folder));
    QCOMPARE(contentOf(folder + QStringLiteral("/ca.crt")) + contentOf(folder + QStringLiteral("/server.crt")), made);

    DemoProcess demo;
    QVERIFY(demo.start({QStringLiteral("--site-port=0"), QStringLiteral("--account-port=0"),
                        QStringLiteral("--guest-port=0"), QStringLiteral("--bet-port=0"), QStringLiteral("--tls-dir"),
                        folder}));
    const QStringList names
        = {QStringLiteral("site"), QStringLiteral("account"), QStringLiteral("guest"), QStringLiteral("bet")};
    for (const QString &name : names)
        QVERIFY2(demo.origin(name).startsWith(QStringLiteral("https://127.0.0.1:")), qPrintable(demo.origin(name)));
    // Nobody here trusts the authority yet.
    QCOMPARE(send(m_manager, "GET", demo.url(QStringLiteral("site"), QStringLiteral("/"))).status, 0);

    // The previous default is kept, and the guard puts it back on every return, including one from
    // a failed QVERIFY.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
    QSslConfiguration trusting = before;
    // Adds the demo's authority to a copy of the default configuration.
    trusting.addCaCertificates(QSslCertificate::fromPath(folder + QStringLiteral("/ca.crt")));
    QSslConfiguration::setDefaultConfiguration(trusting);
    // A manager of its own: Qt keeps a connection's TLS settings with the connection.
    QNetworkAccessManager manager;
    for (const QString &name : names)
        QCOMPARE(send(manager, "GET", demo.url(name, QStringLiteral("/"))).status, 200);
    const HttpReply site = send(manager, "GET", demo.url(QStringLiteral("site"), QStringLiteral("/")));
    // The site page links to the account origin with its https address.
    QVERIFY(site.body.contains(demo.origin(QStringLiteral("account")).toUtf8()));
}

void TestDemoService::unusableCertificateFolderStopsStart()
{
    // The directory is empty, so it holds none of the files --tls-dir needs.
    QTemporaryDir dir;
    QProcess demo;
    demo.start(QStringLiteral(PELORIN_DEMO_PATH),
               {QStringLiteral("--site-port=0"), QStringLiteral("--account-port=0"), QStringLiteral("--guest-port=0"),
                QStringLiteral("--bet-port=0"), QStringLiteral("--tls-dir"), dir.path()});
    QVERIFY(demo.waitForFinished(10000));
    QCOMPARE(demo.exitCode(), 1);
    // The demo exits with code 1 and names the script that makes the files.
    QVERIFY(QString::fromUtf8(demo.readAllStandardError()).contains(QStringLiteral("make-demo-ca")));
    QVERIFY(!demo.readAllStandardOutput().contains("ready"));
}

int main(int argc, char **argv)
{
    // The web engine shares its contexts with the application's; it must be told first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A QGuiApplication, not the GUI-less QTest main, because the web engine tests need one.
    QGuiApplication app(argc, argv);
    TestDemoService test;
    // qExec takes the command-line arguments, so single test functions or rows can be chosen.
    return QTest::qExec(&test, argc, argv);
}

#include "TestDemoService.moc"
