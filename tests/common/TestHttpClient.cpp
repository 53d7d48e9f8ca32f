#include "InputGuard.h"
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "net/HttpClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

namespace {

std::string logLines(int count)
{
    std::string log;
    for (int i = 0; i < count; ++i)
        log += "2011/07/" + std::to_string(10 + i % 20) + " 09:00:00 line " + std::to_string(i) + "\r\n";
    return log;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void bodyExactlyAsReceived();
    void statusAtOrAbove300_data();
    void statusAtOrAbove300();
    void noServer();
    void stalledServerTimesOut();
    void oversizeReplyFails_data();
    void oversizeReplyFails();
    void cutShortReplyFails_data();
    void cutShortReplyFails();
    void shortOfItsLength_data();
    void shortOfItsLength();
    void redirectFollowed();
    void postRedirectsStayOnTheOrigin_data();
    void postRedirectsStayOnTheOrigin();
    void noCookieKeptOrSent();
    void formPostSentAsGiven();
    void headersAndValidators();
    void connectionReusedAndNeverCached();
    void oneConnectionPoolPerProgram();
    void tailRead_data();
    void tailRead();
    void partOfATailRead_data();
    void partOfATailRead();
    void startGetDoesNotWait();
    void failuresLoggedWithoutValues();
    void inputDuringRequestIsDropped();
    void secondRequestInsideTheWaitIsRefused();

private:
    LoopbackServer m_server;
    LoopbackServer m_other; // another origin: the same host on another port
    std::atomic<bool> m_release {false};
    std::mutex m_mutex;
    httplib::Request m_lastRequest;
    std::atomic<int> m_hits {0};
    std::atomic<int> m_otherHits {0};
    std::string m_lastRange;
    QString url(const char *path) const { return m_server.origin() + QLatin1String(path); }
};

void TestHttpClient::initTestCase()
{
    auto &s = m_server.server();
    // Connections are counted by their client port: the server must not be the one to
    // close them within a test.
    s.set_keep_alive_max_count(1000);
    s.Get("/binary", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string("a\0b\r\n\xff", 6), "application/octet-stream");
    });
    auto status = [](const httplib::Request &req, httplib::Response &res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("body that must not be read", "text/plain");
    };
    s.Get(R"(/status/(\d+))", status);
    s.Post(R"(/status/(\d+))", status);
    s.Get("/stall", [this](const httplib::Request &, httplib::Response &res) {
        while (!m_release)
            std::this_thread::sleep_for(10ms);
        res.set_content("late", "text/plain");
    });
    // Announces more than the limit and then trickles: only the announced length can
    // make the client give up before its time-out. Not a compressible type, so the
    // length reaches the client as sent.
    s.Get("/big", [](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(HttpClient::MaxReplySize) + 1, "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink &sink) {
                                     std::this_thread::sleep_for(20ms);
                                     return sink.write("x", 1); // false once the client has gone
                                 });
    });
    s.Get("/big-chunked", [](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
            if (offset > size_t(HttpClient::MaxReplySize) + 65536)
                sink.done();
            else
                sink.write(std::string(65536, 'y').data(), 65536);
            return true;
        });
    });
    s.Get("/exactly-max", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(HttpClient::MaxReplySize, 'z'), "application/octet-stream");
    });
    // Replies whose connection breaks early: 9 bytes of an announced 100, and the part
    // of a range request, framed by hand as chunks, that ends inside a chunk of 100
    // (0x64) bytes.
    s.Get("/cut-length", [](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(100, "application/octet-stream", [](size_t, size_t, httplib::DataSink &sink) {
            sink.write("2011/07/2", 9);
            return false;
        });
    });
    s.Get("/cut-chunked", [](const httplib::Request &req, httplib::Response &res) {
        const_cast<httplib::Request &>(req).ranges.clear(); // the range is answered here
        res.status = 206;
        res.set_header("Content-Range", "bytes 100-199/200");
        res.set_header("Transfer-Encoding", "chunked");
        res.set_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
            sink.write("64\r\n2011/07/2", 13);
            return false;
        });
    });
    // A part that announces the 9 bytes it brings, though its range names 100: nothing
    // ends early on the connection, and only the range tells that the part is short.
    s.Get("/short-part", [](const httplib::Request &req, httplib::Response &res) {
        const_cast<httplib::Request &>(req).ranges.clear(); // the range is answered here
        res.status = 206;
        res.set_header("Content-Range", "bytes 100-199/200");
        res.set_content("2011/07/2", "application/octet-stream");
    });
    s.Get("/whole-chunked", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Transfer-Encoding", "chunked");
        res.set_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
            sink.write("9\r\n2011/07/2\r\n0\r\n\r\n", 19);
            return false;
        });
    });
    // A part of ten bytes with the Content-Range the query gives.
    s.Get("/part", [](const httplib::Request &req, httplib::Response &res) {
        const_cast<httplib::Request &>(req).ranges.clear(); // the range is answered here
        res.status = 206;
        res.set_header("Content-Range", req.get_param_value("range"));
        res.set_content("0123456789", "application/octet-stream");
    });
    s.Get("/moved", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/binary"); });
    s.Get("/moved-to-missing",
          [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/status/404"); });
    s.Get("/moved-away", [this](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(m_other.origin().toStdString() + "/echo");
    });
    // A form post redirected with the status and to the place the query names.
    s.Post("/redirect", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string to = req.get_param_value("to");
        const std::string target = to == "same" ? m_server.origin().toStdString() + "/echo"
            : to == "port"                      ? m_other.origin().toStdString() + "/echo"
                                                : "https://127.0.0.1:" + std::to_string(m_server.port()) + "/echo";
        res.set_redirect(target, std::stoi(req.get_param_value("status")));
    });
    s.Get("/cookie", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "session=s3cr3t; Path=/");
        res.set_content("cookie set", "text/plain");
    });
    auto record = [this](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(m_mutex);
            m_lastRequest = req;
        }
        ++m_hits;
        res.set_header("Cache-Control", "max-age=3600");
        res.set_header("ETag", "\"v1\"");
        res.set_header("Set-Cookie", "seen=1; Path=/");
        res.set_content(std::to_string(req.remote_port), "text/plain");
    };
    s.Get("/echo", record);
    s.Post("/echo", record);
    // The update log, once honouring ranges (httplib answers a range itself when the
    // status is left to it) and once ignoring them.
    auto log = [this](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(m_mutex);
            m_lastRange = req.get_header_value("Range");
        }
        if (req.path == "/log-no-ranges") {
            const_cast<httplib::Request &>(req).ranges.clear(); // as a server that knows none
            res.status = 200;
        }
        res.set_content(logLines(req.path == "/log-short" ? 3 : 80000), "text/plain");
    };
    s.Get("/log", log);
    s.Get("/log-no-ranges", log);
    s.Get("/log-short", log);
    m_server.start();

    auto elsewhere = [this](const httplib::Request &, httplib::Response &res) {
        ++m_otherHits;
        res.set_content("elsewhere", "text/plain");
    };
    m_other.server().Get("/echo", elsewhere);
    m_other.server().Post("/echo", elsewhere);
    m_other.start();
}

void TestHttpClient::cleanupTestCase()
{
    m_release = true;
    m_server.stop();
    m_other.stop();
}

void TestHttpClient::init()
{
    HttpClient::setTimeoutsForTesting(30000ms, 60000ms);
}

void TestHttpClient::bodyExactlyAsReceived()
{
    HttpClient client;
    const HttpResponse response = client.get(url("/binary"));
    QCOMPARE(response.statusCode, QStringLiteral("200"));
    QCOMPARE(response.body, QByteArray("a\0b\r\n\xff", 6));
}

void TestHttpClient::statusAtOrAbove300_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("503") << 503;
    QTest::newRow("304") << 304;
    QTest::newRow("300") << 300;
}

void TestHttpClient::statusAtOrAbove300()
{
    QFETCH(int, status);
    HttpClient client;
    try {
        client.get(url("/status/") + QString::number(status));
        QFAIL("a status of 300 or above must raise");
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), QString::number(status));
        QCOMPARE(error.kind(), HttpError::Kind::Status);
        QVERIFY(!error.serverUnreachable());
    }
    // Below 300 is success, whatever the code.
    QCOMPARE(client.get(url("/status/204")).statusCode, QStringLiteral("204"));
}

void TestHttpClient::noServer()
{
    // A port that was just free: nothing listens there.
    LoopbackServer closed;
    closed.start();
    const QString origin = closed.origin();
    closed.stop();
    HttpClient client;
    try {
        client.post(origin + QStringLiteral("/_pelorin/auth.php"), {QStringLiteral("m=a")});
        QFAIL("no server must raise");
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), QString());
        QCOMPARE(error.kind(), HttpError::Kind::Transport);
        QVERIFY(error.serverUnreachable());
    }
    // A server that answers, though not in TLS, was reached: that is no network down.
    try {
        client.get(QStringLiteral("https://127.0.0.1:%1/echo").arg(m_server.port()));
        QFAIL("TLS with a plain server must raise");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpError::Kind::Transport);
        QVERIFY(!error.serverUnreachable());
    }
}

void TestHttpClient::stalledServerTimesOut()
{
    HttpClient::setTimeoutsForTesting(300ms, 800ms);
    HttpClient client;
    QElapsedTimer timer;
    timer.start();
    try {
        client.get(url("/stall"));
        QFAIL("a stalled server must time out");
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), QString());
        QCOMPARE(error.kind(), HttpError::Kind::TimedOut);
        QVERIFY(error.serverUnreachable());
    }
    QVERIFY2(timer.elapsed() >= 700 && timer.elapsed() < 5000, QByteArray::number(timer.elapsed()).constData());
    QVERIFY(!HttpClient::requestInProgress());
}

void TestHttpClient::oversizeReplyFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("announced length") << QStringLiteral("/big");
    QTest::newRow("chunked, no length") << QStringLiteral("/big-chunked");
}

void TestHttpClient::oversizeReplyFails()
{
    QFETCH(QString, path);
    HttpClient client;
    try {
        client.get(m_server.origin() + path);
        QFAIL("a reply over the limit must raise");
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), QString());
        // Not a time-out: the announced length alone ends the trickling reply.
        QCOMPARE(error.kind(), HttpError::Kind::TooLarge);
    }
    // The limit itself is still accepted.
    QCOMPARE(client.get(url("/exactly-max")).body.size(), HttpClient::MaxReplySize);
}

void TestHttpClient::cutShortReplyFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("9 of an announced 100 bytes") << QStringLiteral("/cut-length");
    QTest::newRow("chunked part of a range, cut inside a chunk") << QStringLiteral("/cut-chunked");
    QTest::newRow("a part as long as it announces, shorter than its range") << QStringLiteral("/short-part");
}

void TestHttpClient::cutShortReplyFails()
{
    QFETCH(QString, path);
    HttpClient client;
    try {
        const HttpResponse response = client.get(m_server.origin() + path);
        QFAIL(qPrintable(QStringLiteral("a cut reply came back as %1 with %2")
                             .arg(response.statusCode, QString::fromLatin1(response.body))));
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), QString());
        QCOMPARE(error.kind(), HttpError::Kind::CutShort);
        QVERIFY(!error.serverUnreachable());
    }
    // The same framing, whole, is a reply.
    QCOMPARE(client.get(url("/whole-chunked")).body, QByteArray("2011/07/2"));
}

void TestHttpClient::shortOfItsLength_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentLength"); // "" when the reply has none
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<bool>("isShort");

    const auto row
        = [](const char *name, int status, const char *length, const char *range, qint64 received, bool isShort) {
              QTest::newRow(name) << status << QByteArray(length) << QByteArray(range) << received << isShort;
          };
    row("9 of an announced 100", 200, "100", "", 9, true);
    row("none of an announced 1", 200, "1", "", 0, true);
    row("all of an announced 100", 200, "100", "", 100, false);
    row("nothing announced: chunked", 200, "", "", 9, false);
    row("a 204 has no body, whatever it announces", 204, "100", "", 0, false);
    row("9 of a part of 100, in chunks", 206, "", "bytes 100-199/200", 9, true);
    row("9 of a part of 100, its length announced", 206, "100", "bytes 100-199/200", 9, true);
    row("9 of a part of 100 that announces 9", 206, "9", "bytes 100-199/200", 9, true);
    row("9 of a part of 100 of a length unknown", 206, "", "bytes 100-199/*", 9, true);
    row("a part whole, in chunks", 206, "", "bytes 100-199/200", 100, false);
    row("a part whole, its length announced", 206, "100", "bytes 100-199/200", 100, false);
    row("an unreadable range: the length decides", 206, "100", "bytes x-9/10", 9, true);
    row("an unreadable range, as long as announced", 206, "9", "bytes x-9/10", 9, false);
    // The widest extent a part can name: a few bytes of it are a fragment, not a whole.
    row("9 of the widest part there is", 206, "", "bytes 0-9223372036854775807/*", 9, true);
}

// Qt at times takes a connection closed inside a body for the body's end; the transfer
// then holds the reply to the length it announced. The decision on its own, apart from
// when Qt reports what.
void TestHttpClient::shortOfItsLength()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentLength);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, received);
    QFETCH(bool, isShort);

    QCOMPARE(HttpTransfer::isShortOfItsLength(status, contentLength, contentRange, received), isShort);
}

void TestHttpClient::redirectFollowed()
{
    HttpClient client;
    QCOMPARE(client.get(url("/moved")).body, QByteArray("a\0b\r\n\xff", 6));
    try {
        client.get(url("/moved-to-missing"));
        QFAIL("the redirect's target status counts");
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), QStringLiteral("404"));
    }
    // A GET goes wherever it is sent.
    const int before = m_otherHits;
    QCOMPARE(client.get(url("/moved-away")).body, QByteArray("elsewhere"));
    QCOMPARE(m_otherHits - before, 1);
}

void TestHttpClient::postRedirectsStayOnTheOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("to"); // same, port (the same host, another port) or scheme (https)
    QTest::addColumn<bool>("followed");

    QTest::newRow("307 on the origin") << 307 << "same" << true;
    QTest::newRow("308 on the origin") << 308 << "same" << true;
    QTest::newRow("307 to another port") << 307 << "port" << false;
    QTest::newRow("308 to another port") << 308 << "port" << false;
    QTest::newRow("303 to another port") << 303 << "port" << false;
    QTest::newRow("307 to https on the same host and port") << 307 << "scheme" << false;
}

void TestHttpClient::postRedirectsStayOnTheOrigin()
{
    QFETCH(int, status);
    QFETCH(QString, to);
    QFETCH(bool, followed);

    HttpClient client;
    const int hits = m_hits;
    const int otherHits = m_otherHits;
    const QString target = url("/redirect?status=") + QString::number(status) + QStringLiteral("&to=") + to;
    try {
        client.post(target, {QStringLiteral("m=a@b"), QStringLiteral("p=123456")});
        QVERIFY2(followed, "a redirect to another origin was followed");
        QCOMPARE(m_hits - hits, 1);
        std::lock_guard lock(m_mutex);
        // 307 and 308 keep the method and the body.
        QCOMPARE(QByteArray::fromStdString(m_lastRequest.method), QByteArray("POST"));
        QCOMPARE(QByteArray::fromStdString(m_lastRequest.body), QByteArray("m=a@b&p=123456"));
    } catch (const HttpError &error) {
        QVERIFY2(!followed, error.what());
        QCOMPARE(error.kind(), HttpError::Kind::RedirectRefused);
        QCOMPARE(error.statusCode(), QString::number(status));
    }
    // Nothing reached the other origin.
    QCOMPARE(m_otherHits - otherHits, 0);
}

void TestHttpClient::noCookieKeptOrSent()
{
    HttpClient client;
    HttpClient other;
    client.get(url("/cookie"));
    client.get(url("/echo")); // sets a cookie of its own as well
    client.get(url("/echo"));
    {
        std::lock_guard lock(m_mutex);
        QVERIFY2(!m_lastRequest.has_header("Cookie"), m_lastRequest.get_header_value("Cookie").c_str());
    }
    other.post(url("/echo"), {QStringLiteral("x=1")});
    std::lock_guard lock(m_mutex);
    QVERIFY2(!m_lastRequest.has_header("Cookie"), m_lastRequest.get_header_value("Cookie").c_str());
}

void TestHttpClient::formPostSentAsGiven()
{
    HttpClient client;
    client.post(url("/echo"), {QStringLiteral("m=a+b c@x"), QStringLiteral("p=%41&="), QStringLiteral("pr=Q0002")});
    std::lock_guard lock(m_mutex);
    QCOMPARE(QByteArray::fromStdString(m_lastRequest.body), QByteArray("m=a+b c@x&p=%41&=&pr=Q0002"));
    QCOMPARE(QByteArray::fromStdString(m_lastRequest.method), QByteArray("POST"));
    QCOMPARE(QByteArray::fromStdString(m_lastRequest.get_header_value("Content-Type")),
             QByteArray("application/x-www-form-urlencoded"));
}

void TestHttpClient::headersAndValidators()
{
    HttpClient client;
    const HttpResponse response = client.get(url("/echo"), {{"If-None-Match", "\"v0\""}});
    QCOMPARE(response.header("etag"), QByteArray("\"v1\""));
    std::lock_guard lock(m_mutex);
    QCOMPARE(QByteArray::fromStdString(m_lastRequest.get_header_value("Accept")), QByteArray("text/html, */*"));
    QCOMPARE(QByteArray::fromStdString(m_lastRequest.get_header_value("User-Agent")),
             QByteArray("Mozilla/3.0 (compatible; TALWinInetHTTPClient)"));
    QCOMPARE(QByteArray::fromStdString(m_lastRequest.get_header_value("If-None-Match")), QByteArray("\"v0\""));
    QVERIFY(!m_lastRequest.has_header("If-Modified-Since"));
    QVERIFY(!m_lastRequest.has_header("Range"));
}

void TestHttpClient::connectionReusedAndNeverCached()
{
    HttpClient client;
    const int before = m_hits;
    const QByteArray first = client.get(url("/echo")).body;
    const QByteArray second = client.get(url("/echo")).body;
    const QByteArray third = client.post(url("/echo"), {QStringLiteral("x=1")}).body;
    // The server saw every request (the reply said "cache for an hour") ...
    QCOMPARE(m_hits - before, 3);
    // ... over one connection: the client's port never changed.
    QCOMPARE(second, first);
    QCOMPARE(third, first);
}

void TestHttpClient::oneConnectionPoolPerProgram()
{
    // The forms' clients share one pool: the connection the first opened serves the
    // second (the same client port).
    const QByteArray first = HttpClient().get(url("/echo")).body;
    const QByteArray second = HttpClient().post(url("/echo"), {QStringLiteral("x=1")}).body;
    QCOMPARE(second, first);
    QCOMPARE(QCoreApplication::instance()->findChildren<QNetworkAccessManager *>().size(), 1);

    // A client with a pool of its own opens its own connection and takes it along.
    {
        HttpClient own(HttpClient::Pool::Own);
        QVERIFY(own.get(url("/echo")).body != first);
        QCOMPARE(own.findChildren<QNetworkAccessManager *>().size(), 1);
    }
    QCOMPARE(QCoreApplication::instance()->findChildren<QNetworkAccessManager *>().size(), 1);
}

void TestHttpClient::tailRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("startsAtBeginning");

    // The long log is over 2 MiB, far past the limit of a whole reply.
    QTest::newRow("ranges honoured") << QStringLiteral("/log") << QStringLiteral("206") << false;
    QTest::newRow("ranges ignored: the stream's tail")
        << QStringLiteral("/log-no-ranges") << QStringLiteral("200") << false;
    QTest::newRow("shorter than the tail") << QStringLiteral("/log-short") << QStringLiteral("206") << true;
}

void TestHttpClient::tailRead()
{
    QFETCH(QString, path);
    QFETCH(QString, status);
    QFETCH(bool, startsAtBeginning);

    const std::string log = path == QLatin1String("/log-short") ? logLines(3) : logLines(80000);
    QVERIFY(path == QLatin1String("/log-short") || log.size() > 2 * size_t(HttpClient::MaxReplySize));
    HttpClient client(HttpClient::Pool::Own);
    HttpTransfer *transfer = client.startGet(m_server.origin() + path, {}, 1000);
    QSignalSpy finished(transfer, &HttpTransfer::finished);
    QVERIFY(finished.wait(30000));
    QVERIFY2(!transfer->failed(), transfer->failed() ? transfer->error().what() : "");
    const HttpResponse &response = transfer->response();
    QCOMPARE(response.statusCode, status);
    QCOMPARE(response.startsAtBeginning, startsAtBeginning);
    const QByteArray expected = QByteArray::fromStdString(log).right(1000);
    QCOMPARE(response.body, expected);
    std::lock_guard lock(m_mutex);
    QCOMPARE(m_lastRange, std::string("bytes=-1000"));
}

void TestHttpClient::partOfATailRead_data()
{
    QTest::addColumn<QString>("contentRange");
    QTest::addColumn<QString>("outcome"); // whole, tail (something before it left out) or refused

    QTest::newRow("all of it") << QStringLiteral("bytes 0-9/10") << QStringLiteral("whole");
    QTest::newRow("all of it, other case, spaces") << QStringLiteral("  BYTES  0-9/10  ") << QStringLiteral("whole");
    QTest::newRow("its end") << QStringLiteral("bytes 5-14/15") << QStringLiteral("tail");
    // Ten bytes that are not the resource's end say nothing of its last line.
    QTest::newRow("its first bytes, not all of it") << QStringLiteral("bytes 0-9/99999") << QStringLiteral("refused");
    QTest::newRow("from its middle") << QStringLiteral("bytes 100-109/200") << QStringLiteral("refused");
    QTest::newRow("length unknown") << QStringLiteral("bytes 0-9/*") << QStringLiteral("refused");
    QTest::newRow("past its length") << QStringLiteral("bytes 5-14/14") << QStringLiteral("refused");
    QTest::newRow("no length") << QStringLiteral("bytes 0-9") << QStringLiteral("refused");
    QTest::newRow("not a number") << QStringLiteral("bytes x-9/10") << QStringLiteral("refused");
    QTest::newRow("a sign") << QStringLiteral("bytes +0-9/10") << QStringLiteral("refused");
    QTest::newRow("another unit") << QStringLiteral("lines 0-9/10") << QStringLiteral("refused");
    QTest::newRow("no space after the unit") << QStringLiteral("bytes=0-9/10") << QStringLiteral("refused");
}

// A part sent for a tail read is the resource's tail only when it ends at the resource's
// end, as its Content-Range says, and all of the resource when it also begins at the
// first byte. Any other part, or one whose Content-Range cannot be read, fails the read.
void TestHttpClient::partOfATailRead()
{
    QFETCH(QString, contentRange);
    QFETCH(QString, outcome);

    const LogCapture log;
    HttpClient client(HttpClient::Pool::Own);
    HttpTransfer *transfer = client.startGet(m_server.origin() + QStringLiteral("/part?range=")
                                                 + QString::fromLatin1(QUrl::toPercentEncoding(contentRange)),
                                             {}, 1000);
    QSignalSpy finished(transfer, &HttpTransfer::finished);
    QVERIFY(finished.wait(10000));
    if (outcome == QLatin1String("refused")) {
        QVERIFY2(transfer->failed(), transfer->failed() ? "" : transfer->response().body.constData());
        QCOMPARE(transfer->error().kind(), HttpError::Kind::WrongPart);
        QCOMPARE(transfer->error().statusCode(), QStringLiteral("206"));
        // The log says which part came.
        QVERIFY2(!log.containing(QStringLiteral("pelorin.http")).filter(contentRange).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY2(!transfer->failed(), transfer->failed() ? transfer->error().what() : "");
    QCOMPARE(transfer->response().body, QByteArray("0123456789"));
    QCOMPARE(transfer->response().startsAtBeginning, outcome == QLatin1String("whole"));
}

void TestHttpClient::startGetDoesNotWait()
{
    // The call returns at once; the reply arrives later, through the event loop.
    m_release = false;
    HttpClient::setTimeoutsForTesting(2s, 5s);
    HttpClient client(HttpClient::Pool::Own);
    HttpTransfer *transfer = client.startGet(url("/stall"));
    QVERIFY(!transfer->isFinished());
    QVERIFY(!HttpClient::requestInProgress());
    QSignalSpy finished(transfer, &HttpTransfer::finished);
    QTimer::singleShot(200ms, this, [this] { m_release = true; });
    QVERIFY(finished.wait(5000));
    QCOMPARE(transfer->response().body, QByteArray("late"));
    m_release = false;

    // Deleting a transfer under way ends it without a signal.
    HttpTransfer *abandoned = client.startGet(url("/stall"));
    QSignalSpy never(abandoned, &HttpTransfer::finished);
    delete abandoned;
    QCOMPARE(never.size(), 0);
}

void TestHttpClient::failuresLoggedWithoutValues()
{
    LogCapture capture;
    HttpClient client;
    try {
        client.post(url("/status/500?m=a@b&p=q9w8e7"), {QStringLiteral("m=a@b"), QStringLiteral("p=q9w8e7")});
    } catch (const HttpError &) {
    }
    LoopbackServer closed;
    closed.start();
    const QString origin = closed.origin();
    closed.stop();
    try {
        client.post(origin + QStringLiteral("/_pelorin/auth.php?p=q9w8e7"), {QStringLiteral("p=q9w8e7")});
    } catch (const HttpError &) {
    }
    const QStringList lines = capture.lines();
    // Each failure is in the log, by address, without the member's values.
    QCOMPARE(lines.filter(QStringLiteral("pelorin.http")).filter(QStringLiteral("/status/500")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("pelorin.http")).filter(QStringLiteral("/_pelorin/auth.php")).size(), 1);
    QVERIFY2(lines.filter(QStringLiteral("q9w8e7")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestHttpClient::inputDuringRequestIsDropped()
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("送信"), &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    struct KeyCounter : QObject
    {
        int keys = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++keys;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &QPushButton::clicked);
    const QPoint onButton = button->mapTo(&window, button->rect().center());
    // A click as the window system delivers it.
    auto click = [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton); };

    HttpClient::setTimeoutsForTesting(300ms, 500ms);
    // As the forms hold it: through their client, for each wait.
    HttpClient client;
    client.setWaitGuard(&InputGuard::hold);
    Qt::CursorShape cursorDuring = Qt::ArrowCursor;
    bool guardedDuring = false;
    QTimer::singleShot(100ms, &window, [&] {
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        click();
        guardedDuring = InputGuard::isActive();
        if (QGuiApplication::overrideCursor())
            cursorDuring = QGuiApplication::overrideCursor()->shape();
    });
    try {
        client.get(url("/stall"));
        QFAIL("the stalled request must time out");
    } catch (const HttpError &) {
        // What the form shows next takes input again.
        QVERIFY(!InputGuard::isActive());
    }
    QVERIFY(guardedDuring);
    QCoreApplication::processEvents();
    QCOMPARE(counter.keys, 0);
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(cursorDuring, Qt::WaitCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!InputGuard::isActive());

    // Outside a request the same key and click arrive.
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::processEvents();
    QCOMPARE(counter.keys, 1);
    click();
    QCOMPARE(clicks.size(), 1);
}

void TestHttpClient::secondRequestInsideTheWaitIsRefused()
{
    HttpClient::setTimeoutsForTesting(300ms, 500ms);
    HttpClient outer;
    HttpClient inner;
    bool sawInProgress = false;
    bool innerRefused = false;
    QTimer::singleShot(100ms, this, [&] {
        sawInProgress = HttpClient::requestInProgress();
        try {
            inner.get(url("/binary"));
        } catch (const HttpError &error) {
            innerRefused = error.kind() == HttpError::Kind::Busy;
        }
    });
    QVERIFY_THROWS_EXCEPTION(HttpError, outer.get(url("/stall")));
    QVERIFY(sawInProgress);
    QVERIFY(innerRefused);
    QVERIFY(!HttpClient::requestInProgress());
}

QTEST_MAIN(TestHttpClient)
#include "TestHttpClient.moc"
