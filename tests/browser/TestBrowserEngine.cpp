#include "BrowserEngine.h"
#include "BrowserEventLog.h"
#include "BrowserProfile.h"
#include "BrowserView.h"
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "TestPages.h"
#include "UserSandbox.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QDropEvent>
#include <QMimeData>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <atomic>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

void page(httplib::Response &res, const std::string &body)
{
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head>"
                    "<body style=\"margin:0\">"
                        + body + "</body></html>",
                    "text/html; charset=utf-8");
}

// An HTTPS server on the loopback whose certificate nobody vouches for (it signs itself),
// counting the requests that reach it.
class UntrustedTlsServer
{
public:
    UntrustedTlsServer()
    {
        m_key = EVP_EC_gen("P-256");
        m_certificate = X509_new();
        X509_set_version(m_certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(m_certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(m_certificate), 3600);
        X509_set_pubkey(m_certificate, m_key);
        X509_NAME *name = X509_get_subject_name(m_certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(m_certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, m_certificate, m_certificate, nullptr, nullptr, 0);
        if (X509_EXTENSION *alternative
            = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
            X509_add_ext(m_certificate, alternative, -1);
            X509_EXTENSION_free(alternative);
        }
        X509_sign(m_certificate, m_key, EVP_sha256());
        m_server = std::make_unique<httplib::SSLServer>(m_certificate, m_key);
        m_server->Get(R"(/.*)", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            page(res, "<p>secret</p>");
        });
        m_server->set_keep_alive_timeout(1);
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running())
            std::this_thread::yield();
    }

    ~UntrustedTlsServer()
    {
        m_server->stop();
        m_thread.join();
        X509_free(m_certificate);
        EVP_PKEY_free(m_key);
    }

    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

    std::atomic<int> requests {0};

private:
    EVP_PKEY *m_key = nullptr;
    X509 *m_certificate = nullptr;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace

// The web engine's settings as the program pins them, each seen from a page in the real
// engine: what reaches the disk, other programs, other files, the member's devices, an
// untrusted certificate, the log and a remote debugger.
class TestBrowserEngine : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // A camera and a microphone for the pages to ask for, on any machine.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream");
    }

public slots:
    // Stands in for the programs the desktop hands addresses to.
    void openOutside(const QUrl &url) { m_openedOutside << url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sessionStaysOffTheDisk();
    void unknownSchemeOpensNothing();
    void droppedFileOpensNothing();
    void localDocumentReadsNothingElse();
    void permissionsRefused_data();
    void permissionsRefused();
    void untrustedCertificateRefused();
    void pageConsoleGoesNowhere();
    void remoteDebugging_data();
    void remoteDebugging();
    void engineFlags_data();
    void engineFlags();
    void engineStartsWithASmallScriptHeap();

private:
    void open(const QString &url);
    QVariant inPage(const QString &script) { return evaluateInPage(m_view->page(), script); }
    // Runs a script in the page that settles window.outcome, and waits for it.
    QString outcomeOf(const QString &script);

    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<LogCapture> m_messages;
    LoopbackServer m_server;
    QMutex m_cookiesMutex;
    QStringList m_cookies; // the Cookie header of each request for /check
    std::unique_ptr<QWidget> m_window;
    BrowserView *m_view = nullptr;
    BrowserEventLog *m_log = nullptr;
    QList<QUrl> m_openedOutside;
    QStringList m_newWindows;
};

void TestBrowserEngine::initTestCase()
{
    m_sandbox = std::make_unique<UserSandbox>();
    m_messages = std::make_unique<LogCapture>(); // every message, to look for what must never be there

    httplib::Server &s = m_server.server();
    // A session's worth of state: a lasting cookie, a cacheable page, stored data.
    s.Get("/set", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "member=kept; Max-Age=86400; Path=/");
        res.set_header("Cache-Control", "max-age=86400");
        page(res, R"(<p>set</p><script>
localStorage.setItem('stored', 'yes');
const request = indexedDB.open('store', 1);
request.onupgradeneeded = () => request.result.createObjectStore('things');
</script>)");
    });
    s.Get("/check", [this](const httplib::Request &req, httplib::Response &res) {
        {
            QMutexLocker lock(&m_cookiesMutex);
            m_cookies << QString::fromStdString(req.get_header_value("Cookie"));
        }
        page(res, "<p>check</p>");
    });
    s.Get("/second", [](const httplib::Request &, httplib::Response &res) { page(res, "<p>second</p>"); });
    // Links in known boxes, to be clicked with the mouse.
    s.Get("/schemes", [](const httplib::Request &, httplib::Response &res) {
        page(res, R"(<a id="mail" href="mailto:member@example.jp"
 style="position:absolute;display:block;left:0;top:0;width:200px;height:80px">mail</a>
<a id="next" href="/second" style="position:absolute;display:block;left:0;top:100px;width:200px;height:80px">next</a>
<script>window.mailClicks = 0; mail.addEventListener('click', () => ++window.mailClicks);</script>)");
    });
    // A page that neither takes drops nor handles them: the drop is the engine's to act on.
    s.Get("/drop", [](const httplib::Request &, httplib::Response &res) {
        page(res, R"(<p style="height:300px">drop here</p>
<script>window.dragOvers = 0; addEventListener('dragover', () => ++window.dragOvers, true);</script>)");
    });
    s.Get("/console", [](const httplib::Request &, httplib::Response &res) {
        page(res, R"(<script>
console.log('page secret log'); console.info('page secret info');
console.warn('page secret warn'); console.error('page secret error');
</script>)");
    });
    m_server.start();
}

void TestBrowserEngine::cleanupTestCase()
{
    m_messages.reset();
}

void TestBrowserEngine::init()
{
    m_openedOutside.clear();
    m_newWindows.clear();
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new BrowserView(m_window.get());
    layout->addWidget(m_view);
    m_log = new BrowserEventLog(m_view);
    // New windows are written down and refused.
    m_view->setWindowOpener([this](const QUrl &url, const QRect &) -> BrowserView * {
        m_newWindows << url.toString();
        return nullptr;
    });
    m_window->resize(640, 480);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestBrowserEngine::cleanup()
{
    m_window.reset();
}

void TestBrowserEngine::open(const QString &url)
{
    const qsizetype completed = m_log->completions.size();
    m_view->Navigate(url);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_log->completions.size() > completed && m_log->completions.last().contains(QLatin1String(" top ")), 20000);
}

QString TestBrowserEngine::outcomeOf(const QString &script)
{
    inPage(QStringLiteral("window.outcome = undefined;"
                          "Promise.resolve().then(() => %1).then((value) => { window.outcome = String(value); },"
                          " (error) => { window.outcome = 'rejected ' + error.name; });")
               .arg(script));
    QString outcome;
    [[maybe_unused]] const bool settled = QTest::qWaitFor(
        [&] {
            const QVariant value = inPage(QStringLiteral("window.outcome"));
            outcome = value.isValid() ? value.toString() : QString();
            return !outcome.isEmpty();
        },
        15000);
    return outcome;
}

// The home address carries the member's password: nothing of a session may be written
// down. The session itself works (the cookie comes back, the storage holds), and when
// it is over, no file was written under the user's data or cache folders.
void TestBrowserEngine::sessionStaysOffTheDisk()
{
    open(m_server.origin() + QStringLiteral("/set"));
    QTRY_COMPARE(inPage(QStringLiteral("localStorage.getItem('stored')")).toString(), QStringLiteral("yes"));
    open(m_server.origin() + QStringLiteral("/check"));
    {
        QMutexLocker lock(&m_cookiesMutex);
        QCOMPARE(m_cookies, QStringList {QStringLiteral("member=kept")});
    }
    m_window.reset(); // the last view, and with it the profile

    QStringList written;
    for (const QString &folder : {QStringLiteral("/data"), QStringLiteral("/cache"), QStringLiteral("/config")}) {
        QDirIterator files(m_sandbox->path() + folder, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // Qt's own compiled shaders for drawing the view: nothing of any page.
            if (!file.contains(QLatin1String("/qtshadercache-")))
                written << file;
        }
    }
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char('\n'))));
}

// An address of a scheme the engine does not know is never handed to the desktop, not
// even when the member clicks it.
void TestBrowserEngine::unknownSchemeOpensNothing()
{
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "openOutside");
    open(m_server.origin() + QStringLiteral("/schemes"));
    for (int attempt = 0; attempt < 40 && inPage(QStringLiteral("window.mailClicks")).toInt() == 0; ++attempt) {
        QTest::mouseClick(m_view->focusProxy(), Qt::LeftButton, {}, QPoint(50, 40));
        (void)QTest::qWaitFor([this] { return inPage(QStringLiteral("window.mailClicks")).toInt() > 0; }, 250);
    }
    QCOMPARE(inPage(QStringLiteral("window.mailClicks")).toInt(), 1);
    // The next click's navigation comes after whatever the first one started.
    m_log->clear();
    QTest::mouseClick(m_view->focusProxy(), Qt::LeftButton, {}, QPoint(50, 140));
    QTRY_COMPARE_WITH_TIMEOUT(m_log->navigations, QStringList {m_server.origin() + QStringLiteral("/second")}, 10000);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(m_openedOutside, QList<QUrl>());
}

// A file dropped on a page that does not take it opens nothing: the engine would open it
// in a new window otherwise.
void TestBrowserEngine::droppedFileOpensNothing()
{
    const QString file = m_sandbox->path() + QStringLiteral("/dropped.txt");
    QFile dropped(file);
    QVERIFY(dropped.open(QIODevice::WriteOnly));
    dropped.write("dropped");
    dropped.close();

    open(m_server.origin() + QStringLiteral("/drop"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QWidget *target = m_view->focusProxy();
    QDragEnterEvent enter(QPoint(50, 50), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The page sees the drag pass over it: the drag has reached the engine.
    for (int step = 0; step < 40 && inPage(QStringLiteral("window.dragOvers")).toInt() == 0; ++step) {
        QDragMoveEvent move(QPoint(60 + step % 2, 60), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        (void)QTest::qWaitFor([this] { return inPage(QStringLiteral("window.dragOvers")).toInt() > 0; }, 250);
    }
    QVERIFY(inPage(QStringLiteral("window.dragOvers")).toInt() > 0);
    QDropEvent drop(QPointF(60, 60), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // A window the page opens after the drop is the only one asked for.
    inPage(QStringLiteral("window.open('/second')"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_newWindows.isEmpty(), 10000);
    QCOMPARE(m_newWindows, QStringList {m_server.origin() + QStringLiteral("/second")});
    QCOMPARE(m_view->url().path(), QStringLiteral("/drop"));
}

// A document loaded from a file reads neither other files nor other sites.
void TestBrowserEngine::localDocumentReadsNothingElse()
{
    const QString folder = m_sandbox->path();
    QFile secret(folder + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    QFile local(folder + QStringLiteral("/local.html"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(
        QStringLiteral(R"(<!DOCTYPE html><html><body><script>
const read = (url) => new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.onload = () => resolve(request.responseText.length > 0 ? 'read' : 'empty');
    request.onerror = () => resolve('refused');
    try { request.open('GET', url); request.send(); } catch (error) { resolve('refused'); }
});
Promise.all([read('%1'), read('%2')]).then(([file, site]) => { window.outcome = file + ' ' + site; });
</script></body></html>)")
            .arg(QUrl::fromLocalFile(secret.fileName()).toString(), m_server.origin() + QStringLiteral("/second"))
            .toUtf8());
    local.close();

    open(QUrl::fromLocalFile(local.fileName()).toString());
    QTRY_VERIFY_WITH_TIMEOUT(inPage(QStringLiteral("window.outcome")).isValid(), 10000);
    QCOMPARE(inPage(QStringLiteral("window.outcome")).toString(), QStringLiteral("refused refused"));
}

void TestBrowserEngine::permissionsRefused_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("feature"); // the request the program is asked to answer
    QTest::newRow("notifications") << QStringLiteral("Notification.requestPermission()") << QStringLiteral("denied")
                                   << int(QWebEnginePage::Notifications);
    QTest::newRow("position") << QStringLiteral("new Promise((resolve) => navigator.geolocation.getCurrentPosition("
                                                "() => resolve('granted'), (error) => resolve('error ' + error.code)))")
                              << QStringLiteral("error 1") << int(QWebEnginePage::Geolocation);
    QTest::newRow("camera") << QStringLiteral("navigator.mediaDevices.getUserMedia({ video: true })")
                            << QStringLiteral("rejected NotAllowedError") << int(QWebEnginePage::MediaVideoCapture);
    QTest::newRow("microphone") << QStringLiteral("navigator.mediaDevices.getUserMedia({ audio: true })")
                                << QStringLiteral("rejected NotAllowedError") << int(QWebEnginePage::MediaAudioCapture);
    QTest::newRow("camera and microphone")
        << QStringLiteral("navigator.mediaDevices.getUserMedia({ audio: true, video: true })")
        << QStringLiteral("rejected NotAllowedError") << int(QWebEnginePage::MediaAudioVideoCapture);
}

// Whatever a page asks of the member's devices, the program answers no, at once.
void TestBrowserEngine::permissionsRefused()
{
    QFETCH(QString, script);
    QFETCH(QString, outcome);
    QFETCH(int, feature);
    QSignalSpy asked(m_view->page(), &QWebEnginePage::featurePermissionRequested);
    open(m_server.origin() + QStringLiteral("/second"));
    QCOMPARE(outcomeOf(script), outcome);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().at(1).value<QWebEnginePage::Feature>(), QWebEnginePage::Feature(feature));
}

// A certificate nobody vouches for: the page is not loaded, nothing is sent to the
// server, and the log says why.
void TestBrowserEngine::untrustedCertificateRefused()
{
    UntrustedTlsServer server;
    const QString address = server.origin() + QStringLiteral("/secret?m=member");
    m_view->Navigate(address);
    QTRY_COMPARE_WITH_TIMEOUT(m_log->loadsFinished, 1, 20000);
    QVERIFY(m_log->all.contains(QStringLiteral("finished failed")));
    QCOMPARE(server.requests.load(), 0);
    QCOMPARE(m_view->documentUrl(), QStringLiteral("chrome-error://chromewebdata/"));
    const QStringList logged = m_messages->containing(QStringLiteral("certificate refused"));
    QCOMPARE(logged.size(), 1);
    // Without the query, which may hold the member's account.
    QVERIFY2(logged.first().contains(server.origin() + QStringLiteral("/secret")), qPrintable(logged.first()));
    QVERIFY2(!logged.first().contains(QStringLiteral("member")), qPrintable(logged.first()));
}

// What a page writes to its console may be anything; none of it reaches the log.
void TestBrowserEngine::pageConsoleGoesNowhere()
{
    open(m_server.origin() + QStringLiteral("/console"));
    // The page wrote before it completed; its messages would have come by now.
    QCOMPARE(m_messages->containing(QStringLiteral("page secret")), QStringList());
}

void TestBrowserEngine::remoteDebugging_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("way"); // how the engine is asked
    QTest::addColumn<QString>("expected");
    for (const char *way : {"environment", "engine flags", "arguments"}) {
        QTest::addRow("member's build, %s", way)
            << QStringLiteral("refused") << QString::fromLatin1(way) << QStringLiteral("closed");
        QTest::addRow("developer's build, %s", way)
            << QStringLiteral("allowed") << QString::fromLatin1(way) << QStringLiteral("open");
    }
}

// Each way of asking the engine for its remote debugging port opens it in a developer's
// build, and none does in a member's; either way the environment is settled before the
// application object exists.
void TestBrowserEngine::remoteDebugging()
{
    QFETCH(QString, answer);
    QFETCH(QString, way);
    QFETCH(QString, expected);
    QTcpServer free;
    QVERIFY(free.listen(QHostAddress::LocalHost));
    const QString port = QString::number(free.serverPort());
    free.close();

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
    environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    QStringList arguments {answer, port};
    if (way == QLatin1String("environment"))
        environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:") + port);
    else if (way == QLatin1String("engine flags"))
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                           QStringLiteral("--disable-gpu --remote-debugging-port=") + port);
    else
        arguments << QStringLiteral("--webEngineArgs") << QStringLiteral("--remote-debugging-port=") + port;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(ENGINE_PROBE), arguments);
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    // The environment is complete before the application object starts its threads: the
    // engine's start writes nothing more (setenv beside another thread is not safe).
    const QStringList said = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(said, (QStringList {expected, QStringLiteral("settled")}));
}

void TestBrowserEngine::engineFlags_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray small("--js-flags=--optimize-for-size");
    QTest::newRow("none") << QByteArray() << small;
    QTest::newRow("the developer's, kept before") << QByteArray("--disable-gpu") << "--disable-gpu " + small;
    QTest::newRow("already set: not twice") << small << small;
    QTest::newRow("the developer's script flags stand")
        << QByteArray("--disable-gpu --js-flags=--expose-gc") << QByteArray("--disable-gpu --js-flags=--expose-gc");
}

// The script engine is asked to keep its heap small, once, and a developer's own script
// flags win.
void TestBrowserEngine::engineFlags()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    QCOMPARE(BrowserEngine::engineFlags(given), expected);
    QCOMPARE(BrowserEngine::engineFlags(expected), expected);
}

// The engine is started with the small script heap, beside the flags the environment
// gave (this test's fake media devices). The arguments after --webEngineArgs still reach
// it: the remote debugging rows above start a program with them.
void TestBrowserEngine::engineStartsWithASmallScriptHeap()
{
    QVERIFY(BrowserProfile::shared());
    const QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    QVERIFY(flags.contains("--js-flags=--optimize-for-size"));
    QVERIFY(flags.contains("--use-fake-device-for-media-stream"));
}

QTEST_MAIN(TestBrowserEngine)
#include "TestBrowserEngine.moc"
