/*
 * Checks how the main window reacts to its browser, using pages from the fixture's loopback site
 * shown by the real web engine. init registers one credential page under six paths and a page that
 * frames it, then opens and activates the main window with two credential sets. The tests load
 * pages through open and read them back through inPage and fields, which wait on the engine's
 * asynchronous callbacks. They check which pages get filled and with which set, and how the
 * stop/reload and history buttons behave. They also cover keys, the progress gauge, the toolbar,
 * and a reload with no page loaded.
 */
#include "BrowserView.h"
#include "ClientTestCase.h"
#include "CredentialPages.h"
#include "ImageButton.h"
#include "UrlCatcher.h"
#include "UserSandbox.h"
#include "uniPelorin.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

// The main window's reaction to its browser, on pages served from loopback and shown
// by the real web engine.
class TestPageHandling : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fillsTheChosenSet_data();
    void fillsTheChosenSet();
    void leavesOtherPagesAlone_data();
    void leavesOtherPagesAlone();
    void credentialPageInAFrame();
    void refillAfterReloadWithNewValues();
    void markerLinkTurnsTheButtons();
    void historyButtons();
    void keys();
    void gauge();
    void toolbarPages();
    void reloadWithoutAPage();

private:
    // Runs a script in the main window's page and blocks on the event loop until the engine's
    // callback arrives, for at most 10 s.
    QVariant inPage(const QString &script);
    // Reads the values of every input in document order, joined with '|'.
    QString fields();
    void open(const QString &path);
};

// Four hidden fields to fill, a second "p", and decoys that must keep their values.
const char CredentialPage[] = R"html(<!DOCTYPE html><html><head><title>予想</title></head><body>
<form id="f">
<input type="hidden" name="ii"><input type="hidden" name="i"><input type="hidden" name="r">
<input type="hidden" name="p"><input type="hidden" name="p" id="p2">
<input type="text" name="ii" id="visible" value="keep"><input type="hidden" name="P" id="upper" value="keep">
<input type="hidden" name="x" id="other" value="keep">
</form>
<a id="marker" href="javascript:OnGoPatMaker()"
    > 確認</ a><a id = "next" href = "/quenvel/race.php"> 次</ a><script> function OnGoPatMaker()
{
    window.called = (window.called || 0) + 1;
}</script>
</body></html>)html";

void TestPageHandling::initTestCase()
{
    startRun();
}

void TestPageHandling::init()
{
    startTest();
    // The same markup is served at every path. The tests show that only the first three get
    // filled; the other three are near misses of those names: a longer page name, an extra suffix,
    // and an extra leading folder.
    for (const char *path : {"/quenvel/yosou.php", "/quenvel/shutsuba.php", "/quenvel/syukei.php",
                             "/quenvel/iyosou.php", "/quenvel/yosou.phpx", "/other/quenvel/yosou.php"})
        m_fixture->sitePage(path, CredentialPage);
    m_fixture->sitePage("/frame.php",
                        "<html><body><iframe src=\"/quenvel/yosou.php?in=frame\"></iframe></body></html>");
    MemberSettings member;
    member.set1.inetId = QStringLiteral("A1");
    member.set1.subscriber = QStringLiteral("12345678");
    member.set1.pars = QStringLiteral("5678");
    member.set1.pin = QStringLiteral("1234");
    // Set 2 has a half-width kana and a space, an empty subscriber, and a non-ASCII pin. This lets
    // the fill be checked beyond plain ASCII and with an empty value.
    member.set2.inetId = QStringLiteral("ｲ 2");
    member.set2.subscriber = QString();
    member.set2.pars = QStringLiteral("r");
    member.set2.pin = QStringLiteral("暗証");
    openMainWindow(member);
    m_main->show();
    // The window must be exposed and active before the focus checks and key clicks can pass. These
    // include document.hasFocus() and the Alt and F5 keys sent to the focus proxy.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestPageHandling::cleanup()
{
    endTest();
}

QVariant TestPageHandling::inPage(const QString &script)
{
    QVariant result;
    bool done = false;
    m_main->components().web->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    // If the callback never comes, result stays an invalid QVariant. Callers then read an empty
    // string or zero, so their comparisons fail instead of hanging.
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

// What the page's own script sees in its inputs, in document order.
QString TestPageHandling::fields()
{
    // With eight inputs and nothing filled, this reads "|||||keep|keep|keep": five empty fields,
    // then the three decoys.
    return inPage(QStringLiteral("Array.from(document.getElementsByTagName('input')).map(e => e.value).join('|')"))
        .toString();
}

void TestPageHandling::open(const QString &path)
{
    // The spy is made before Navigate so that no completion is missed. Reopening the address
    // already shown leaves lastCompletedUrl equal at once, so the spy is what proves a fresh
    // completion arrived.
    QSignalSpy complete(m_main->components().web, &BrowserView::documentComplete);
    const QString url = m_fixture->siteOrigin() + path;
    m_main->components().web->Navigate(url);
    QTRY_VERIFY_WITH_TIMEOUT(m_main->lastCompletedUrl() == url && !complete.isEmpty(), 20000);
}

void TestPageHandling::fillsTheChosenSet_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("patMord");
    QTest::addColumn<bool>("second");
    // A query string or a fragment on the address does not stop the fill.
    QTest::newRow("set 1 with a query") << QStringLiteral("/quenvel/yosou.php?race=202612110511") << 1 << false;
    // patMord 0, 1 and 3 all pick set 1; only 2 picks set 2.
    QTest::newRow("0 is set 1") << QStringLiteral("/quenvel/shutsuba.php") << 0 << false;
    QTest::newRow("3 is set 1") << QStringLiteral("/quenvel/syukei.php#x") << 3 << false;
    QTest::newRow("set 2, empty value written empty") << QStringLiteral("/quenvel/yosou.php") << 2 << true;
}

void TestPageHandling::fillsTheChosenSet()
{
    QFETCH(QString, path);
    QFETCH(int, patMord);
    QFETCH(bool, second);
    // The set is chosen before the page opens, because the fill happens when the page completes.
    changeMember(*m_main, [&](MemberSettings &m) { m.patMord = patMord; });
    open(path);
    const CredentialSet &set = second ? m_main->member().set2 : m_main->member().set1;
    const QString ii = EncodeCredential(set.inetId);
    const QString i = EncodeCredential(set.subscriber);
    const QString r = EncodeCredential(set.pars);
    const QString p = EncodeCredential(set.pin);
    // Both hidden "p" fields get the pin. The visible "ii", the upper-case "P" and the "x" keep
    // their values, so only hidden inputs are written, and names must match in case.
    const QString expected
        = QStringList {ii, i, r, p, p, QStringLiteral("keep"), QStringLiteral("keep"), QStringLiteral("keep")}.join(
            QLatin1Char('|'));
    QTRY_COMPARE_WITH_TIMEOUT(fields(), expected, 10000);
    // A completed page leaves stop disabled and reload enabled, and gives the page the focus.
    QVERIFY(!m_main->components().btnStop->isEnabled());
    QVERIFY(m_main->components().btnReload->isEnabled());
    QTRY_VERIFY(inPage(QStringLiteral("document.hasFocus()")).toBool());
}

void TestPageHandling::leavesOtherPagesAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("prediction list") << QStringLiteral("/quenvel/iyosou.php");
    QTest::newRow("longer name") << QStringLiteral("/quenvel/yosou.phpx");
    QTest::newRow("other folder") << QStringLiteral("/other/quenvel/yosou.php");
}

void TestPageHandling::leavesOtherPagesAlone()
{
    QFETCH(QString, path);
    open(path);
    // A fill is sent to the page at its completion; the script that reads the fields is
    // sent after it, so it sees whatever a fill would have written.
    QCOMPARE(fields(), QStringLiteral("|||||keep|keep|keep"));
    QVERIFY(!m_main->components().btnStop->isEnabled());
    QVERIFY(m_main->components().btnReload->isEnabled());
}

void TestPageHandling::credentialPageInAFrame()
{
    QStringList completedWhileLoading;
    // This records the address at each completion while the frame page loads. The first entry
    // shows which completion the window handled first.
    connect(m_main->components().web, &BrowserView::documentComplete, this,
            [&](const QString &, bool) { completedWhileLoading << m_main->lastCompletedUrl(); });
    open(QStringLiteral("/frame.php"));
    // The frame's completion set the address (before the top's did), the buttons and focus.
    QCOMPARE(completedWhileLoading.first(), m_fixture->siteOrigin() + QStringLiteral("/quenvel/yosou.php?in=frame"));
    // The framed credential page stays unfilled, even though its completion moved the address and
    // the buttons.
    QCOMPARE(inPage(QStringLiteral("Array.from(frames[0].document.getElementsByTagName('input'))"
                                   ".map(e => e.value).join('|')"))
                 .toString(),
             QStringLiteral("|||||keep|keep|keep"));
    QVERIFY(!m_main->components().btnStop->isEnabled());
    QVERIFY(m_main->components().btnReload->isEnabled());
}

void TestPageHandling::refillAfterReloadWithNewValues()
{
    open(QStringLiteral("/quenvel/yosou.php?race=1"));
    QTRY_VERIFY(fields().startsWith(EncodeCredential(QStringLiteral("A1"))));
    changeMember(*m_main, [&](MemberSettings &m) { m.set1.inetId = QStringLiteral("B2"); });
    m_main->btnReloadClick();
    // The trailing '|' makes the first field equal the encoding of "B2" exactly, rather than just
    // start with it.
    QTRY_VERIFY_WITH_TIMEOUT(fields().startsWith(EncodeCredential(QStringLiteral("B2")) + QLatin1Char('|')), 10000);
}

void TestPageHandling::markerLinkTurnsTheButtons()
{
    open(QStringLiteral("/quenvel/yosou.php"));
    // The buttons are set opposite to the expected result, so the change made by the marker click
    // can be seen.
    m_main->components().btnStop->setEnabled(true);
    m_main->components().btnReload->setEnabled(false);
    inPage(QStringLiteral("document.getElementById('marker').click()"));
    QTRY_VERIFY(m_main->components().btnReload->isEnabled());
    QVERIFY(!m_main->components().btnStop->isEnabled());
    // The window reacts to the marker link without blocking it: the page's own function still runs
    // once.
    QCOMPARE(inPage(QStringLiteral("window.called")).toInt(), 1);

    // Any other navigation turns them the other way.
    m_main->webNewBeforeNavigate2(m_fixture->siteOrigin() + QStringLiteral("/quenvel/race.php"));
    QVERIFY(m_main->components().btnStop->isEnabled());
    QVERIFY(!m_main->components().btnReload->isEnabled());
}

void TestPageHandling::historyButtons()
{
    const QString first = m_fixture->siteOrigin() + QStringLiteral("/quenvel/yosou.php");
    const QString second = m_fixture->siteOrigin() + QStringLiteral("/quenvel/race.php");
    // A fresh window has no history, so both buttons start disabled. A single loaded page is still
    // not enough to go back.
    QVERIFY(!m_main->components().btnPrev->isEnabled());
    QVERIFY(!m_main->components().btnNext->isEnabled());
    open(QStringLiteral("/quenvel/yosou.php"));
    QVERIFY(!m_main->components().btnPrev->isEnabled());
    inPage(QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), second, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_main->components().btnPrev->isEnabled(), 30000);
    QVERIFY(!m_main->components().btnNext->isEnabled());
    // Each step once the page before it has loaded, as a member clicks.
    QTest::mouseClick(m_main->components().btnPrev, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), first, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_main->components().btnNext->isEnabled(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->components().btnPrev->isEnabled(), 30000);
    QTest::mouseClick(m_main->components().btnNext, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), second, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->components().btnNext->isEnabled(), 30000);
    QVERIFY(m_main->components().btnPrev->isEnabled());
    // Moving through history raises no message.
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestPageHandling::keys()
{
    open(QStringLiteral("/quenvel/yosou.php"));
    inPage(QStringLiteral("document.getElementById('next').click()"));
    QTRY_VERIFY_WITH_TIMEOUT(m_main->components().btnPrev->isEnabled(), 10000);
    // Keys go to the engine's focus proxy, the widget that actually receives keyboard input for
    // the page.
    QWidget *page = m_main->components().web->focusProxy();
    QVERIFY(page);
    const QString first = m_fixture->siteOrigin() + QStringLiteral("/quenvel/yosou.php");
    const QString second = m_fixture->siteOrigin() + QStringLiteral("/quenvel/race.php");
    QTRY_COMPARE(m_main->lastCompletedUrl(), second);
    QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), first, 10000);
    QTest::keyClick(page, Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), second, 10000);
    const QString race = QStringLiteral("/quenvel/race.php");
    // F5 is proved by the site being asked for the page once more, since the address does not
    // change.
    const qsizetype asked = m_fixture->pages().count(race);
    QTest::keyClick(page, Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->pages().count(race), asked + 1, 10000);
}

void TestPageHandling::gauge()
{
    // The gauge takes the maximum as given. Traced: (50, 200) shows 50 of 200.
    m_main->webProgressChange(50, 200);
    QCOMPARE(m_main->components().bar1->maximum(), 200);
    QCOMPARE(m_main->components().bar1->value(), 50);
    // A negative progress shows 0 and keeps the previous maximum of 200 instead of taking 100.
    m_main->webProgressChange(-1, 100);
    QCOMPARE(m_main->components().bar1->value(), 0);
    QCOMPARE(m_main->components().bar1->maximum(), 200);
    m_main->webStatusTextChange(QStringLiteral("http://example.jp/ページ"));
    QCOMPARE(m_main->components().sta0->text(), QStringLiteral("http://example.jp/ページ"));
    // A page's status text (or a downloaded file's name) is shown as the characters it is.
    m_main->webStatusTextChange(QStringLiteral("<b>太字</b><img src=x>"));
    // Plain-text format stops the markup from being rendered as rich text.
    QCOMPARE(m_main->components().sta0->textFormat(), Qt::PlainText);
}

void TestPageHandling::toolbarPages()
{
    // Catches addresses handed off to be opened outside the window.
    UrlCatcher outside;
    const QList<std::pair<ImageButton *, QString>> buttons = {
        {m_main->components().btnHome, QStringLiteral("/quenvel/index.php")},
        {m_main->components().btnRace, QStringLiteral("/quenvel/race.php")},
        {m_main->components().btnYoso, QStringLiteral("/quenvel/iyosou.php")},
        {m_main->components().btnData, QStringLiteral("/quenvel/search.php")},
    };
    for (const auto &[button, path] : buttons) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), m_fixture->siteOrigin() + path, 20000);
    }
    // The first page the site served was the home page from the first click, so nothing was loaded
    // before it.
    QCOMPARE(m_fixture->pages().first(), QStringLiteral("/quenvel/index.php"));
    const QString before = m_main->lastCompletedUrl();
    // The news-flash button sends its guest-site address outside the window and leaves the browser
    // where it was.
    QTest::mouseClick(m_main->components().btnSokuho, Qt::LeftButton);
    QCOMPARE(outside.opened,
             QList<QUrl> {QUrl(Origins::get().guest + QStringLiteral("/vellguest/sokuhou/index.html"))});
    // The engine records a request the moment it is made: nothing was asked of it.
    QCOMPARE(m_main->components().web->page()->requestedUrl().toString(), before);
    QCOMPARE(m_main->lastCompletedUrl(), before);
}

void TestPageHandling::reloadWithoutAPage()
{
    // No page has completed yet, so reload has nothing to load. It sends no request, raises no
    // message and fetches no page.
    QVERIFY(m_main->lastCompletedUrl().isEmpty());
    m_main->btnReloadClick();
    QVERIFY(m_main->components().web->page()->requestedUrl().isEmpty());
    QVERIFY(m_fixture->messages.isEmpty());
    QVERIFY(m_fixture->pages().isEmpty());
}

QTEST_MAIN(TestPageHandling)
#include "TestPageHandling.moc"
