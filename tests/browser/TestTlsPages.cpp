// The real web engine over TLS, on a private X server: pages from HTTPS servers on
// 127.0.0.1 with certificates this test makes with openssl as it starts. The test's
// authority is trusted as a member's machine trusts one for the engine: in the user's NSS
// database, ~/.pki/nssdb, here under a home folder of the test's own (certutil).
#include "BrowserView.h"
#include "LoopbackServer.h"
#include "RendererLostPanel.h"
#include "TestCertificates.h"
#include "TestPages.h"
#include "Texts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <map>
#include <memory>

using Server = TestCertificates::Server;

namespace {

// The home folder the engine takes its NSS database from; set before the engine starts.
QTemporaryDir *g_home = nullptr;

bool runCertutil(const QStringList &arguments, QString *error)
{
    QProcess certutil;
    certutil.setProcessChannelMode(QProcess::MergedChannels);
    certutil.start(QStringLiteral(CERTUTIL), arguments);
    if (certutil.waitForFinished(30000) && certutil.exitStatus() == QProcess::NormalExit && certutil.exitCode() == 0)
        return true;
    *error = QStringLiteral("certutil %1: %2")
                 .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(certutil.readAll()));
    return false;
}

} // namespace

class TestTlsPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void trustedPageLoads();
    void refusedPageShowsWhy_data();
    void refusedPageShowsWhy();
    void refusedFrameLeavesThePage();

private:
    LoopbackServer &server(Server which) { return *m_servers.at(which); }
    int hits(Server which) const { return m_hits.at(which)->load(); }
    // Opens the address and waits for the engine to end the load; returns its outcome.
    bool load(const QString &url);

    TestCertificates m_certificates;
    std::map<Server, std::unique_ptr<LoopbackServer>> m_servers;
    std::map<Server, std::unique_ptr<std::atomic<int>>> m_hits;
    std::unique_ptr<QWidget> m_window;
    BrowserView *m_view = nullptr;
};

void TestTlsPages::initTestCase()
{
    QVERIFY2(m_certificates.isValid(), qPrintable(m_certificates.error()));
    // The database is made before the first view starts the engine, which opens it once.
    const QString nssdb = g_home->filePath(QStringLiteral(".pki/nssdb"));
    QVERIFY(QDir().mkpath(nssdb));
    QString error;
    QVERIFY2(runCertutil({QStringLiteral("-d"), QStringLiteral("sql:") + nssdb, QStringLiteral("-N"),
                          QStringLiteral("--empty-password")},
                         &error),
             qPrintable(error));
    QVERIFY2(runCertutil({QStringLiteral("-d"), QStringLiteral("sql:") + nssdb, QStringLiteral("-A"),
                          QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-n"),
                          QStringLiteral("Pelorin test CA"), QStringLiteral("-i"), m_certificates.authorityFile()},
                         &error),
             qPrintable(error));

    for (Server which : {Server::Good, Server::Expired, Server::WrongHost, Server::UnknownAuthority}) {
        auto tls
            = std::make_unique<LoopbackServer>(m_certificates.certificateFile(which), m_certificates.keyFile(which));
        QVERIFY(tls->isValid());
        auto count = std::make_unique<std::atomic<int>>(0);
        tls->server().set_pre_routing_handler([hits = count.get()](const httplib::Request &, httplib::Response &) {
            ++*hits;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        tls->server().Get("/page", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<!DOCTYPE html><html><body><p id=\"text\">over TLS</p></body></html>",
                            "text/html; charset=UTF-8");
        });
        // A page whose frame comes from the server the query names.
        tls->server().Get("/framed", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content("<!DOCTYPE html><html><body><p>around a frame</p><iframe src=\""
                                + req.get_param_value("src") + "\"></iframe></body></html>",
                            "text/html; charset=UTF-8");
        });
        tls->start();
        m_servers[which] = std::move(tls);
        m_hits[which] = std::move(count);
    }
}

void TestTlsPages::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_view = new BrowserView(m_window.get());
    layout->addWidget(m_view);
    m_window->resize(640, 480);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestTlsPages::cleanup()
{
    m_window.reset();
}

void TestTlsPages::cleanupTestCase()
{
    for (auto &[which, tls] : m_servers)
        tls->stop();
}

bool TestTlsPages::load(const QString &url)
{
    QSignalSpy finished(m_view->page(), &QWebEnginePage::loadFinished);
    m_view->Navigate(url);
    if (!finished.wait(20000))
        return false;
    return finished.first().first().toBool();
}

void TestTlsPages::trustedPageLoads()
{
    QSignalSpy refused(m_view, &BrowserView::certificateRefused);
    QVERIFY(load(server(Server::Good).origin() + QStringLiteral("/page")));
    QCOMPARE(evaluateInPage(m_view->page(), QStringLiteral("document.getElementById('text').textContent")).toString(),
             QStringLiteral("over TLS"));
    QVERIFY(!m_view->findChild<RendererLostPanel *>()->isVisible());
    QCOMPARE(refused.size(), 0);
}

void TestTlsPages::refusedPageShowsWhy_data()
{
    TestCertificates::addProblemRows();
}

// The page's place shows the message with the reason, not the engine's error page nor a
// blank one; the server heard nothing; the next page takes the message's place.
void TestTlsPages::refusedPageShowsWhy()
{
    QFETCH(Server, server);
    QFETCH(CertificateProblem, problem);
    QSignalSpy refused(m_view, &BrowserView::certificateRefused);
    auto *panel = m_view->findChild<RendererLostPanel *>();
    QVERIFY(panel);
    const QString address = this->server(server).origin() + QStringLiteral("/page?m=a@b.jp&p=s3cr3tpw");
    QVERIFY(!load(address));
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().at(1).value<CertificateProblem>(), problem);
    QCOMPARE(panel->geometry(), m_view->rect());
    QCOMPARE(panel->heading()->text(), Texts::rendererLostHeading());
    QCOMPARE(panel->reasonLabel()->text(),
             Texts::certificateProblem(problem) + QLatin1Char('\n') + Texts::rendererLostHint());
    QCOMPARE(hits(server), 0);

    QVERIFY(load(this->server(Server::Good).origin() + QStringLiteral("/page")));
    QVERIFY(!panel->isVisible());
}

// A frame whose server is refused stays empty; the page around it is shown as it is.
void TestTlsPages::refusedFrameLeavesThePage()
{
    QSignalSpy refused(m_view, &BrowserView::certificateRefused);
    const QString frame = server(Server::UnknownAuthority).origin() + QStringLiteral("/page");
    QVERIFY(load(server(Server::Good).origin() + QStringLiteral("/framed?src=")
                 + QString::fromLatin1(QUrl::toPercentEncoding(frame))));
    QTest::qWait(500);
    QVERIFY(!m_view->findChild<RendererLostPanel *>()->isVisible());
    QCOMPARE(refused.size(), 0);
    QCOMPARE(hits(Server::UnknownAuthority), 0);
}

int main(int argc, char **argv)
{
    // Before anything starts the engine: the user's NSS database is read from this home.
    QTemporaryDir home;
    g_home = &home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    TestTlsPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTlsPages.moc"
