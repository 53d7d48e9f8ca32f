/*
 * Tests the main window's voting and help menus, whose items open pages outside the client.
 * initTestCase starts the run once. init runs before each test: it starts the test, makes a fresh
 * UrlCatcher and opens the main window with two IPAT credential sets. cleanup ends the test and
 * drops the catcher. Each test then reads the catcher's list of opened URLs, along with the
 * fixture's messages and pages.
 */
#include "ClientTestCase.h"
#include "CredentialPages.h"
#include "ImageButton.h"
#include "SplashScreen.h"
#include "UrlCatcher.h"
#include "UserSandbox.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"
#include "uniPelorin.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// The voting menu and the help menu: pages opened in the user's own browser.
class TestLaunchers : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void votingPages_data();
    void votingPages();
    void incompleteSet_data();
    void incompleteSet();
    void menus();
    void help();
    void versionWindow();

private:
    // Records URLs the window hands out; it is recreated in init, so every test starts with an
    // empty list.
    std::unique_ptr<UrlCatcher> m_outside;
};

void TestLaunchers::initTestCase()
{
    startRun();
}

void TestLaunchers::init()
{
    startTest();
    m_outside = std::make_unique<UrlCatcher>();
    MemberSettings member;
    member.set1.inetId = QStringLiteral("AB12");
    member.set1.subscriber = QStringLiteral("12345678");
    member.set1.pars = QStringLiteral("5678");
    member.set1.pin = QStringLiteral("1234");
    // Set 2 holds a blank ID and a double-byte subscriber; the third votingPages row checks how
    // they appear in the query.
    member.set2.inetId = QStringLiteral(" ");
    member.set2.subscriber = QStringLiteral("競馬");
    member.set2.pars = QStringLiteral("r2");
    member.set2.pin = QStringLiteral("0000");
    openMainWindow(member);
}

void TestLaunchers::cleanup()
{
    endTest();
    m_outside.reset();
}

void TestLaunchers::votingPages_data()
{
    // patMord picks which credential set the voting pages use, and the query column is the
    // expected query for that set.
    QTest::addColumn<int>("patMord");
    QTest::addColumn<bool>("win5");
    QTest::addColumn<QString>("query");
    QTest::newRow("normal, set 1") << 1 << false
                                   << QStringLiteral(
                                          "ii=017018001002&i=001002003004005006007008&p=001002003004&r=005006007008");
    // For set 1, WIN5 and normal voting send the same query; only the page path differs.
    QTest::newRow("WIN5, set 1") << 1 << true
                                 << QStringLiteral(
                                        "ii=017018001002&i=001002003004005006007008&p=001002003004&r=005006007008");
    QTest::newRow("normal, set 2: a space, double-byte")
        << 2 << false << QStringLiteral("ii=-016&i=091115100062&p=000000000000&r=066002");
}

void TestLaunchers::votingPages()
{
    QFETCH(int, patMord);
    QFETCH(bool, win5);
    QFETCH(QString, query);
    changeMember(*m_main, [&](MemberSettings &m) { m.patMord = patMord; });
    if (win5)
        m_main->popTohyoWin5Click();
    else
        m_main->popTohyoNormalClick();
    QCOMPARE(m_outside->opened.size(), 1);
    const QString page = win5 ? QStringLiteral("/ipat/win5.php?") : QStringLiteral("/ipat/main.php?");
    // FullyEncoded makes the comparison include the exact percent-encoding of the query.
    QCOMPARE(m_outside->opened.first().toString(QUrl::FullyEncoded), Origins::get().bet + page + query);
    // Voting leaves no message, no completed URL and no fixture page; the only effect is the one
    // outside URL.
    QVERIFY(m_fixture->messages.isEmpty());
    QVERIFY(m_main->lastCompletedUrl().isEmpty());
    QVERIFY(m_fixture->pages().isEmpty());
}

void TestLaunchers::incompleteSet_data()
{
    QTest::addColumn<int>("patMord");
    QTest::addColumn<QString>("emptied");
    // Set 2 is chosen and its pars is emptied, so voting is refused even though set 1 is complete.
    QTest::newRow("set 2 chosen, set 1 complete") << 2 << QStringLiteral("gR2");
    QTest::newRow("set 1 without PIN") << 1 << QStringLiteral("gP1");
    // patMord 5 uses set 1, so emptying set 1's ID blocks voting.
    QTest::newRow("5 chooses set 1") << 5 << QStringLiteral("gII1");
}

void TestLaunchers::incompleteSet()
{
    QFETCH(int, patMord);
    QFETCH(QString, emptied);
    changeMember(*m_main, [&](MemberSettings &m) { m.patMord = patMord; });
    changeMember(*m_main, [&](MemberSettings &m) {
        const QHash<QString, QString *> fields = {{QStringLiteral("gR2"), &m.set2.pars},
                                                  {QStringLiteral("gP1"), &m.set1.pin},
                                                  {QStringLiteral("gII1"), &m.set1.inetId}};
        // The row's key picks the field pointer, and that member field is cleared in place.
        fields.value(emptied)->clear();
    });
    m_main->popTohyoNormalClick();
    m_main->popTohyoWin5Click();
    QVERIFY(m_outside->opened.isEmpty());
    // Each of the two clicks gives its own information message and opens no URL.
    QCOMPARE(m_fixture->messages.size(), 2);
    QCOMPARE(m_fixture->messages.first().type, MessageDialog::Type::Information);
    QCOMPARE(m_fixture->messages.first().text,
             QStringLiteral("IPAT加入者情報が正しく設定されていません\r\n[登録情報]ボタンから設定を行ってください。"));
}

void TestLaunchers::menus()
{
    const QList<QAction *> voting = m_main->components().spSkinPopupMenu2->actions();
    QCOMPARE(voting.size(), 2);
    QCOMPARE(voting.at(0)->text(), QStringLiteral("通常投票"));
    QCOMPARE(voting.at(1)->text(), QStringLiteral("WIN5投票"));
    const QList<QAction *> help = m_main->components().spSkinPopupMenu1->actions();
    // The two items of the help menu, then, apart, printing the page.
    QCOMPARE(help.size(), 4);
    QCOMPARE(help.at(0)->text(), QStringLiteral("ヘルプを表示"));
    QVERIFY(!help.at(0)->icon().isNull());
    QCOMPARE(help.at(1)->text(), QStringLiteral("バージョン情報"));
    QVERIFY(help.at(2)->isSeparator());
    // The last item is the window's own print action, not a copy of it.
    QCOMPARE(help.at(3), m_main->components().popPrint);

    // A press on the button opens its menu at the button; choosing an item runs it.
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // The timer is set before the press so that its checks run while the menu is shown; it then
    // triggers the normal-vote item and closes the menu.
    QTimer::singleShot(300, this, [this] {
        QVERIFY(m_main->components().spSkinPopupMenu2->isVisible());
        // The button's bottom-left corner in global coordinates is where the menu must appear.
        const QPoint below
            = m_main->components().btnTohyo->mapToGlobal(QPoint(0, m_main->components().btnTohyo->height()));
        QCOMPARE(m_main->components().spSkinPopupMenu2->pos(), below);
        m_main->components().popTohyoNormal->trigger();
        m_main->components().spSkinPopupMenu2->close();
    });
    QTest::mousePress(m_main->components().btnTohyo, Qt::LeftButton);
    // The item chosen inside the timer opened exactly one URL by the time the press returns.
    QCOMPARE(m_outside->opened.size(), 1);
}

void TestLaunchers::help()
{
    // Records "kept" as the last completed URL; opening help must leave it unchanged.
    m_main->webNewDocumentComplete(QStringLiteral("kept"), true);
    m_main->components().popHelp->trigger();
    QCOMPARE(m_outside->opened, QList<QUrl> {QUrl(Origins::get().site + QStringLiteral("/quenvel/help/top.php"))});
    QCOMPARE(m_main->lastCompletedUrl(), QStringLiteral("kept"));
}

void TestLaunchers::versionWindow()
{
    // A successful authenticated account answer, together with the stored credentials below, lets
    // FormCreate finish its start-up.
    m_fixture->answerAccount(200, "<r><isAuthenticated>true</isAuthenticated></r>");
    changeMember(*m_main, [&](MemberSettings &m) {
        m.userName = QStringLiteral("u@x.jp");
        m.pass = QStringLiteral("pw");
    });
    {
        // The start-up shows the splash once; it closes as the window shows.
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, m_main->member().userName);
        store.writeString(SettingsNames::Pass, m_main->member().pass);
        QVERIFY(store.commit());
    }
    QVERIFY(m_main->FormCreate());
    SplashScreen *splash = m_main->components().AdvSmoothSplashScreen1;
    // The spy exists before show, so the start-up close is counted; two closes are expected by the
    // end.
    QSignalSpy closed(splash, &SplashScreen::closed);
    m_main->show();
    QVERIFY(closed.wait(3000));

    m_main->components().popAbount->trigger();
    m_main->components().popAbount->trigger(); // twice: still one splash
    QVERIFY(splash->isShowing());
    QCOMPARE(splash->versionText(), QStringLiteral("Version 1.1.0.9"));
    // After half a second the splash is still open, and it has not become the active window.
    QTest::qWait(500);
    QVERIFY(splash->isVisible()); // it stays until clicked
    QVERIFY(QApplication::activeWindow() != splash);
    QTest::mouseClick(splash, Qt::LeftButton);
    QVERIFY(closed.wait(3000));
    QCOMPARE(closed.size(), 2);
    QVERIFY(!splash->isVisible());
}

// QTEST_MAIN creates the application object that the windows and menus need.
QTEST_MAIN(TestLaunchers)
#include "TestLaunchers.moc"
