#include "BrowserView.h"
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "PopupWindow.h"
#include "SkinFrame.h"
#include "TestPages.h"

#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>

#include <memory>

namespace {

void page(httplib::Response &res, const std::string &title, const std::string &body)
{
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
                        + "</title></head><body style=\"margin:0\">" + body + "</body></html>",
                    "text/html; charset=utf-8");
}

} // namespace

// The windows that pages open, in the real engine: each a popup window of its own that
// shares the member's session, as large as the page asked, closed by the page, able to
// open its own, stepping through its history by keyboard; a page opening windows in a
// loop is held to a few.
class TestPopups : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensPopup_data();
    void opensPopup();
    void menuOpensLinkInPopup();
    void placedWhereAsked();
    void pageClosesPopup();
    void popupOpensItsOwn();
    void loopIsHeld();
    void historyByKeyboard();
    void ownerTakesPopupsWithIt();

private:
    void open(const QString &path);
    QList<PopupWindow *> popups() const;
    // Waits for a popup not seen before, with its page loaded.
    PopupWindow *waitForNewPopup();
    QStringList cookiesFor(const std::string &path);

    LoopbackServer m_server;
    QMutex m_mutex;
    QList<std::pair<std::string, QString>> m_requests; // path and Cookie header
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<LogCapture> m_log;
    BrowserView *m_view = nullptr;
    QList<QPointer<PopupWindow>> m_seen;
};

void TestPopups::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    httplib::Server &s = m_server.server();
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        QMutexLocker lock(&m_mutex);
        m_requests.append({req.path, QString::fromStdString(req.get_header_value("Cookie"))});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The member logs in here; the links open new windows.
    s.Get("/opener", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "member=1; Path=/");
        page(res, "opener",
             R"(<a id="blank" href="/card?via=link" target="_blank"
 style="position:absolute;display:block;left:0;top:0;width:200px;height:80px">race card</a>)");
    });
    s.Get("/card", [](const httplib::Request &req, httplib::Response &res) {
        page(res, "出馬表 " + req.get_param_value("via"),
             R"(<a id="blank" href="/card?via=popup" target="_blank">another</a>
<a id="step" href="/card2">next page</a>)");
    });
    s.Get("/card2", [](const httplib::Request &, httplib::Response &res) { page(res, "次のページ", "<p>2</p>"); });
    m_server.start();
}

void TestPopups::cleanupTestCase()
{
    m_log.reset();
}

void TestPopups::init()
{
    m_seen.clear();
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
    }
    m_owner = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_owner.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new BrowserView(m_owner.get());
    layout->addWidget(m_view);
    PopupWindow::openWindowsOf(m_view, m_owner.get());
    m_owner->setGeometry(50, 50, 640, 480);
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
}

void TestPopups::cleanup()
{
    m_owner.reset();
    QCOMPARE(PopupWindow::openCount(), 0);
}

void TestPopups::open(const QString &path)
{
    bool loaded = false;
    auto connection = connect(m_view, &BrowserView::documentComplete, this, [&](const QString &, bool isTop) {
        if (isTop)
            loaded = true;
    });
    m_view->Navigate(m_server.origin() + path);
    QTRY_VERIFY_WITH_TIMEOUT(loaded, 20000);
    disconnect(connection);
}

QList<PopupWindow *> TestPopups::popups() const
{
    QList<PopupWindow *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *popup = qobject_cast<PopupWindow *>(widget))
            found << popup;
    }
    return found;
}

PopupWindow *TestPopups::waitForNewPopup()
{
    PopupWindow *found = nullptr;
    const bool appeared = QTest::qWaitFor(
        [&] {
            for (PopupWindow *popup : popups()) {
                if (!m_seen.contains(popup) && popup->web->hasDocument()) {
                    found = popup;
                    return true;
                }
            }
            return false;
        },
        20000);
    if (appeared)
        m_seen << found;
    return found;
}

QStringList TestPopups::cookiesFor(const std::string &path)
{
    QMutexLocker lock(&m_mutex);
    QStringList cookies;
    for (const auto &[requested, cookie] : m_requests) {
        if (requested == path)
            cookies << cookie;
    }
    return cookies;
}

void TestPopups::opensPopup_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QSize>("pageSize");
    const QSize asItCame = PopupWindow::DefaultPageSize;
    QTest::newRow("link to a new window")
        << QStringLiteral("document.getElementById('blank').click()") << QStringLiteral("link") << asItCame;
    QTest::newRow("window.open") << QStringLiteral("window.open('/card?via=script')") << QStringLiteral("script")
                                 << asItCame;
    QTest::newRow("window.open with features")
        << QStringLiteral("window.open('/card?via=features', 'card', 'width=480,height=360')")
        << QStringLiteral("features") << QSize(480, 360);
}

// A new window opens as a popup window in the member's session: the skinned frame, the
// page's title as its caption, the cookie of the main window's page sent with it.
void TestPopups::opensPopup()
{
    QFETCH(QString, script);
    QFETCH(QString, via);
    QFETCH(QSize, pageSize);
    open(QStringLiteral("/opener"));
    evaluateInPage(m_view->page(), script);
    PopupWindow *popup = waitForNewPopup();
    QVERIFY(popup);
    QCOMPARE(popup->web->url().toString(), m_server.origin() + QStringLiteral("/card?via=") + via);
    QCOMPARE(popup->parentWidget(), m_owner.get());
    QVERIFY(popup->isVisible());
    QVERIFY(popup->findChild<SkinFrame *>());
    QTRY_COMPARE(popup->windowTitle(), QStringLiteral("出馬表 ") + via);
    QCOMPARE(popup->web->size(), pageSize);
    QCOMPARE(cookiesFor("/card"), QStringList {QStringLiteral("member=1")});
    // The main window's page stays where it was.
    QCOMPARE(m_view->url().path(), QStringLiteral("/opener"));
}

// The page's menu (from the keyboard: right clicks open none) opens a link in a popup.
void TestPopups::menuOpensLinkInPopup()
{
    open(QStringLiteral("/opener"));
    evaluateInPage(m_view->page(), QStringLiteral("document.getElementById('blank').focus()"));
    QTRY_VERIFY(evaluateInPage(m_view->page(), QStringLiteral("document.activeElement.id")).toString()
                == QStringLiteral("blank"));
    m_view->setFocus();
    QTest::keyClick(m_view->focusProxy(), Qt::Key_Menu);
    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = m_view->findChild<QMenu *>()) && menu->isVisible(), 10000);
    QCOMPARE(m_view->lastContextMenuRequest()->linkUrl().path(), QStringLiteral("/card"));
    QAction *openInNewWindow = m_view->page()->action(QWebEnginePage::OpenLinkInNewWindow);
    QVERIFY(menu->actions().contains(openInNewWindow));
    openInNewWindow->trigger();
    menu->close();
    PopupWindow *popup = waitForNewPopup();
    QVERIFY(popup);
    QCOMPARE(popup->web->url().toString(), m_server.origin() + QStringLiteral("/card?via=link"));
    QCOMPARE(cookiesFor("/card"), QStringList {QStringLiteral("member=1")});
}

// Where window.open's features put the page, the page is, within the screen.
void TestPopups::placedWhereAsked()
{
    open(QStringLiteral("/opener"));
    evaluateInPage(m_view->page(),
                   QStringLiteral("window.open('/card?via=placed', 'card', 'left=120,top=90,width=400,height=300')"));
    PopupWindow *popup = waitForNewPopup();
    QVERIFY(popup);
    QCOMPARE(popup->web->size(), QSize(400, 300));
    QTRY_COMPARE(popup->web->mapToGlobal(QPoint(0, 0)), QPoint(120, 90));

    // Far off the screen and larger than it: the window, frame and all, on the screen and
    // as large as it.
    const QRect screen = popup->screen()->availableGeometry();
    evaluateInPage(popup->web->page(),
                   QStringLiteral("window.open('/card?via=far', 'far', "
                                  "'left=50000,top=50000,width=50000,height=50000')"));
    PopupWindow *far = waitForNewPopup();
    QVERIFY(far);
    QCOMPARE(far->frameGeometry(), screen);
}

void TestPopups::pageClosesPopup()
{
    open(QStringLiteral("/opener"));
    evaluateInPage(m_view->page(), QStringLiteral("window.open('/card?via=script')"));
    QPointer<PopupWindow> popup = waitForNewPopup();
    QVERIFY(popup);
    evaluateInPage(popup->web->page(), QStringLiteral("window.close()"));
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 10000);
    QCOMPARE(PopupWindow::openCount(), 0);
}

// A popup's page opens its windows the same way, in the same session, with the same
// owner.
void TestPopups::popupOpensItsOwn()
{
    open(QStringLiteral("/opener"));
    evaluateInPage(m_view->page(), QStringLiteral("window.open('/card?via=script')"));
    PopupWindow *first = waitForNewPopup();
    QVERIFY(first);
    evaluateInPage(first->web->page(), QStringLiteral("document.getElementById('blank').click()"));
    PopupWindow *second = waitForNewPopup();
    QVERIFY(second);
    QVERIFY(second != first);
    QCOMPARE(second->web->url().toString(), m_server.origin() + QStringLiteral("/card?via=popup"));
    QCOMPARE(second->parentWidget(), m_owner.get());
    QCOMPARE(cookiesFor("/card"), (QStringList {QStringLiteral("member=1"), QStringLiteral("member=1")}));
}

// Dozens of windows asked for at once: MaxOpen open, the rest refused and logged; once
// one closes, a window may open again.
void TestPopups::loopIsHeld()
{
    open(QStringLiteral("/opener"));
    const qsizetype refusedBefore = m_log->containing(QStringLiteral("popup window refused")).size();
    evaluateInPage(
        m_view->page(),
        QStringLiteral("setTimeout(() => { for (let i = 0; i < 30; ++i) window.open('/card?via=loop' + i); })"));
    QTRY_COMPARE_WITH_TIMEOUT(m_log->containing(QStringLiteral("popup window refused")).size() - refusedBefore,
                              30 - PopupWindow::MaxOpen, 20000);
    QCOMPARE(PopupWindow::openCount(), PopupWindow::MaxOpen);
    QCOMPARE(popups().size(), PopupWindow::MaxOpen);

    QPointer<PopupWindow> closing = popups().first();
    closing->close();
    QTRY_VERIFY(closing.isNull());
    evaluateInPage(m_view->page(), QStringLiteral("window.open('/card?via=again')"));
    QTRY_COMPARE_WITH_TIMEOUT(cookiesFor("/card").size(), PopupWindow::MaxOpen + 1, 20000);
    QCOMPARE(PopupWindow::openCount(), PopupWindow::MaxOpen);
}

void TestPopups::historyByKeyboard()
{
    open(QStringLiteral("/opener"));
    evaluateInPage(m_view->page(), QStringLiteral("window.open('/card?via=script')"));
    PopupWindow *popup = waitForNewPopup();
    QVERIFY(popup);
    const QString first = m_server.origin() + QStringLiteral("/card?via=script");
    const QString second = m_server.origin() + QStringLiteral("/card2");
    // The member has the popup in front.
    popup->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(popup));
    evaluateInPage(popup->web->page(), QStringLiteral("document.getElementById('step').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(popup->web->url().toString(), second, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), QStringLiteral("次のページ"), 10000);
    QTest::keyClick(popup->web->focusProxy(), Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(popup->web->url().toString(), first, 10000);
    QTest::keyClick(popup->web->focusProxy(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(popup->web->url().toString(), second, 10000);
    // The main window's page did not move.
    QCOMPARE(m_view->url().path(), QStringLiteral("/opener"));
}

// The main window going takes its popups with it, so no page outlives the program's
// profile.
void TestPopups::ownerTakesPopupsWithIt()
{
    open(QStringLiteral("/opener"));
    evaluateInPage(m_view->page(), QStringLiteral("window.open('/card?via=script')"));
    QPointer<PopupWindow> popup = waitForNewPopup();
    QVERIFY(popup);
    m_owner.reset();
    QVERIFY(popup.isNull());
    QCOMPARE(PopupWindow::openCount(), 0);
}

QTEST_MAIN(TestPopups)
#include "TestPopups.moc"
