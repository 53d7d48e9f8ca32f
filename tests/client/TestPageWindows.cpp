#include "BrowserView.h"
#include "ClientTestCase.h"
#include "CredentialPages.h"
#include "ImageButton.h"
#include "LoopbackServer.h"
#include "PopupWindow.h"
#include "RendererLostPanel.h"
#include "uniPelorin.h"

#include <QBuffer>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <csignal>

namespace {

// Two hidden fields the fill writes, and the page's own script that changes the address
// while the page loads (or nothing).
std::string credentialPage(const std::string &script)
{
    return R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>予想</title></head><body>
<form><input type="hidden" name="ii"><input type="hidden" name="p"></form>
<a id="blank" href="/quenvel/yosou.php?in=popup" target="_blank">popup</a>
<form id="marker" action='javascript:OnGoPatMaker()'></form>
<script>function OnGoPatMaker() { window.called = (window.called || 0) + 1; }
)" + script
        + "</script></body></html>";
}

// (Not a raw string: the meta-object compiler reads this file and stumbles on one.)
const char XhtmlCredentialPage[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>予想</title></head><body>\n"
      "<form><input type=\"hidden\" name=\"ii\"/><input type=\"hidden\" name=\"p\"/></form>\n"
      "</body></html>";

std::string picture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

// The main window with what its pages do beyond the plain HTML page: documents that
// change their own address while they load, XHTML, text and pictures, a form that goes
// to the page-script marker, a lost renderer, and the popup windows its pages open. The
// real web engine, pages from a loopback site.
class TestPageWindows : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fillByDocument_data();
    void fillByDocument();
    void documentThatIsNotHtml_data();
    void documentThatIsNotHtml();
    void markerFormTurnsTheButtons();
    void lostRenderer();
    void popupIsNeverFilled();

private:
    BrowserView *web() const { return m_main->components().web; }
    QVariant inPage(QWebEnginePage *page, const QString &script);
    // What the page's own script sees in its hidden fields.
    QString fields(QWebEnginePage *page);
    void open(const QString &path);
    qsizetype requestsFor(const std::string &path);

    LoopbackServer m_site;
    QMutex m_mutex;
    QList<std::string> m_requests;
};

void TestPageWindows::initTestCase()
{
    startRun();
    httplib::Server &s = m_site.server();
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        QMutexLocker lock(&m_mutex);
        m_requests << req.path;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto html = [](const std::string &body) {
        return [body](const httplib::Request &, httplib::Response &res) {
            res.set_content(body, "text/html; charset=utf-8");
        };
    };
    // The XHTML page when asked for it.
    s.Get("/quenvel/yosou.php", [](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("as") == "xhtml")
            res.set_content(XhtmlCredentialPage, "application/xhtml+xml; charset=utf-8");
        else
            res.set_content(credentialPage(""), "text/html; charset=utf-8");
    });
    // Pages that change their own address while they load, or just after ("later").
    const auto changing = [](const std::string &change) {
        return [change](const httplib::Request &req, httplib::Response &res) {
            const std::string script = req.has_param("later")
                ? "addEventListener('load', () => setTimeout(() => { " + change + " }));"
                : change;
            res.set_content(credentialPage(script), "text/html; charset=utf-8");
        };
    };
    s.Get("/quenvel/shutsuba.php", changing("location.hash = 'moved';"));
    s.Get("/quenvel/syukei.php", changing("history.replaceState(null, '', '/quenvel/race.php');"));
    // Not a credential page, claiming to be one once it has loaded.
    s.Get("/quenvel/iyosou.php", html(credentialPage("history.replaceState(null, '', '/quenvel/yosou.php');")));
    s.Get("/quenvel/race.php", html(credentialPage("")));
    s.Get("/quenvel/index.php", html(credentialPage("")));
    s.Get("/text", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("just text", "text/plain; charset=utf-8");
    });
    s.Get("/picture",
          [](const httplib::Request &, httplib::Response &res) { res.set_content(picture(), "image/png"); });
    m_site.start();
}

void TestPageWindows::init()
{
    startTest();
    // The site of these tests is the service's site: its three pages are the credential pages.
    Origins origins = Origins::get();
    origins.site = m_site.origin();
    Origins::setForTesting(origins);
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
    }
    MemberSettings member;
    member.set1.inetId = QStringLiteral("A1");
    member.set1.pin = QStringLiteral("1234");
    openMainWindow(member);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestPageWindows::cleanup()
{
    endTest();
    QCOMPARE(PopupWindow::openCount(), 0);
}

QVariant TestPageWindows::inPage(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

QString TestPageWindows::fields(QWebEnginePage *page)
{
    return inPage(page, QStringLiteral("Array.from(document.querySelectorAll('input'), (e) => e.value).join('|')"))
        .toString();
}

void TestPageWindows::open(const QString &path)
{
    QSignalSpy complete(web(), &BrowserView::documentComplete);
    web()->Navigate(m_site.origin() + path);
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && complete.last().at(1).toBool(), 20000);
}

qsizetype TestPageWindows::requestsFor(const std::string &path)
{
    QMutexLocker lock(&m_mutex);
    return m_requests.count(path);
}

void TestPageWindows::fillByDocument_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("filled");
    QTest::newRow("XHTML credential page") << QStringLiteral("/quenvel/yosou.php?as=xhtml") << true;
    QTest::newRow("new hash while loading") << QStringLiteral("/quenvel/shutsuba.php") << true;
    QTest::newRow("replaceState while loading") << QStringLiteral("/quenvel/syukei.php") << true;
    QTest::newRow("new hash just after loading") << QStringLiteral("/quenvel/shutsuba.php?later") << true;
    QTest::newRow("replaceState just after loading") << QStringLiteral("/quenvel/syukei.php?later") << true;
    QTest::newRow("other page taking a credential page's address") << QStringLiteral("/quenvel/iyosou.php") << false;
}

// A credential page is filled as the document loaded at its address, whatever address it
// gives itself while it loads; a page loaded elsewhere is never filled, whatever address
// it takes.
void TestPageWindows::fillByDocument()
{
    QFETCH(QString, path);
    QFETCH(bool, filled);
    open(path);
    // A fill is sent to the page at its completion; the script that reads the fields is
    // sent after it, so it sees whatever a fill would have written.
    const QString expected = filled
        ? EncodeCredential(QStringLiteral("A1")) + QLatin1Char('|') + EncodeCredential(QStringLiteral("1234"))
        : QStringLiteral("|");
    QCOMPARE(fields(web()->page()), expected);
    QVERIFY(!m_main->components().btnStop->isEnabled());
    QVERIFY(m_main->components().btnReload->isEnabled());
}

void TestPageWindows::documentThatIsNotHtml_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain text") << QStringLiteral("/text");
    QTest::newRow("picture") << QStringLiteral("/picture");
}

// Buttons and focus follow every completed document, not only an HTML one.
void TestPageWindows::documentThatIsNotHtml()
{
    QFETCH(QString, path);
    open(QStringLiteral("/quenvel/race.php"));
    web()->clearFocus();
    QVERIFY(!web()->focusProxy()->hasFocus());
    open(path);
    QVERIFY(!web()->isHtmlDocument());
    QCOMPARE(m_main->lastCompletedUrl(), m_site.origin() + path);
    QVERIFY(!m_main->components().btnStop->isEnabled());
    QVERIFY(m_main->components().btnReload->isEnabled());
    QTRY_VERIFY(web()->focusProxy()->hasFocus());
}

// A form sent to the page-script marker turns the buttons as a click on a marker link
// does.
void TestPageWindows::markerFormTurnsTheButtons()
{
    open(QStringLiteral("/quenvel/race.php"));
    m_main->components().btnStop->setEnabled(true);
    m_main->components().btnReload->setEnabled(false);
    inPage(web()->page(), QStringLiteral("document.getElementById('marker').submit()"));
    QTRY_VERIFY(m_main->components().btnReload->isEnabled());
    QVERIFY(!m_main->components().btnStop->isEnabled());
    QCOMPARE(inPage(web()->page(), QStringLiteral("window.called")).toInt(), 1);
}

// A killed renderer: the message stands in the page's place, the toolbar can be used,
// the message's button loads the last completed page again, and so does any navigation.
void TestPageWindows::lostRenderer()
{
    open(QStringLiteral("/quenvel/race.php"));
    const QString last = m_main->lastCompletedUrl();
    m_main->components().btnStop->setEnabled(true);
    m_main->components().btnReload->setEnabled(false);
    auto *panel = web()->findChild<RendererLostPanel *>();
    QVERIFY(panel);
    QCOMPARE(::kill(static_cast<pid_t>(web()->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 10000);
    QVERIFY(!m_main->components().btnStop->isEnabled());
    QVERIFY(m_main->components().btnReload->isEnabled());

    const qsizetype asked = requestsFor("/quenvel/race.php");
    QTest::mouseClick(panel->reloadButton(), Qt::LeftButton);
    // A new renderer starts for it, which takes a while on a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor("/quenvel/race.php"), asked + 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible() && web()->hasDocument(), 30000);
    QCOMPARE(m_main->lastCompletedUrl(), last);

    // Once more, and the toolbar's home button this time.
    QCOMPARE(::kill(static_cast<pid_t>(web()->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 10000);
    QTest::mouseClick(m_main->components().btnHome, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), m_site.origin() + QStringLiteral("/quenvel/index.php"),
                              30000);
    QVERIFY(!panel->isVisible());
}

// A credential page opened in a popup window is shown, never filled, and leaves the main
// window's page handling alone; nor does a credential page the main window loads later
// fill the popup's.
void TestPageWindows::popupIsNeverFilled()
{
    const QString filled
        = EncodeCredential(QStringLiteral("A1")) + QLatin1Char('|') + EncodeCredential(QStringLiteral("1234"));
    open(QStringLiteral("/quenvel/yosou.php"));
    QCOMPARE(fields(web()->page()), filled);
    const QString last = m_main->lastCompletedUrl();
    inPage(web()->page(), QStringLiteral("document.getElementById('blank').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(PopupWindow::openCount(), 1, 10000);
    auto *popup = m_main->findChild<PopupWindow *>();
    QVERIFY(popup);
    QTRY_VERIFY_WITH_TIMEOUT(popup->web->hasDocument(), 10000);
    QCOMPARE(popup->web->documentUrl(), m_site.origin() + QStringLiteral("/quenvel/yosou.php?in=popup"));
    QCOMPARE(fields(popup->web->page()), QStringLiteral("|"));
    QCOMPARE(m_main->lastCompletedUrl(), last);

    open(QStringLiteral("/quenvel/yosou.php?in=main"));
    QCOMPARE(fields(web()->page()), filled);
    QCOMPARE(fields(popup->web->page()), QStringLiteral("|"));
}

QTEST_MAIN(TestPageWindows)
#include "TestPageWindows.moc"
