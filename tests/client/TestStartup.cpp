/*
 * Tests the start-up of the main window TfrmPelorin against a sandbox settings file and the
 * fixture's scripted account and site servers. Each case seeds settings through SettingsStore,
 * sets how the account server answers, builds a form and calls FormCreate. It then checks the
 * messages the fixture recorded, the account requests, the site pages, the labels, the window
 * bounds and what was written back. Some cases call StartUp::begin first and pass its log-in to
 * the form with setStartedLogIn before FormCreate, so the form takes over a request already sent.
 * raw reopens the settings file to read the stored strings after a form has closed.
 */
#include "BrowserView.h"
#include "ClientTestCase.h"
#include "ImageButton.h"
#include "Modal.h"
#include "SplashScreen.h"
#include "StartUp.h"
#include "TestCertificates.h"
#include "Texts.h"
#include "UserSandbox.h"
#include "net/SingleInstance.h"
#include "platform/OrderlyClose.h"
#include "platform/VersionInfo.h"
#include "settings/CredentialCipher.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"
#include "uniPelorin.h"
#include "uniStart.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>

// Each private slot is a QtTest case, run in declaration order with init before it and cleanup
// after it. A slot ending in _data supplies the rows for the slot of the same name.
class TestStartup : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionOfTheClient();
    void logIn_data();
    void logIn();
    void certificateProblemIsToldOnce();
    void siteHearsNothingBeforeTheLogIn_data();
    void siteHearsNothingBeforeTheLogIn();
    void noAccountEndsWithoutStoring();
    void completedWizardLogsInAgain();
    void settingsApplied();
    void storedBoundsApplied_data();
    void storedBoundsApplied();
    void closeWritesEveryValue();
    void terminationSignalWritesSettings();
    void failedWriteIsTold();
    void dataFolderThatCannotBeMade();
    void splashClosesWhenTheWindowShows();
    void splashWhileTheMemberWaits_data();
    void splashWhileTheMemberWaits();
    void keyboardIsThePagesFromTheStart();
    void secondInstanceBringsTheFirstForward();

private:
    // Writes the user and password under the frmPelorin group and commits them. A failed commit
    // fails the test, but QVERIFY only returns from this helper, so the calling case goes on.
    void storeAccount(const QString &user, const QString &password);
    // Returns a new reader placed in the frmPelorin group. m_raw owns it and replaces it on each
    // call, so a pointer from an earlier call is no longer valid after the next one.
    QSettings *raw();

    // Kept as a member so that cleanup can drop the reader before endTest.
    std::unique_ptr<QSettings> m_raw;
};

// Reply body for an accepted log-in. Its point value of 120 is what logIn expects in the status
// label as 120P.
const QByteArray Accepted = "<?xml version=\"1.0\"?><r><isAuthenticated>true</isAuthenticated><point>120</point></r>";

void TestStartup::initTestCase()
{
    startRun();
}

void TestStartup::init()
{
    // Removed before startTest so no account is left from an earlier case. With nothing stored,
    // FormCreate brings up the wizard, as noAccountEndsWithoutStoring expects.
    QFile::remove(m_sandbox->settingsFile());
    startTest();
}

void TestStartup::cleanup()
{
    // Drops any raw reader first, so no open reader of the settings file outlives the case.
    m_raw.reset();
    endTest();
}

QSettings *TestStartup::raw()
{
    // Opens the sandbox file directly as INI instead of going through SettingsStore, so the checks
    // see the strings as they were stored.
    m_raw = std::make_unique<QSettings>(m_sandbox->settingsFile(), QSettings::IniFormat);
    // Keys are stored under this group, so a relative key such as Top reads frmPelorin/Top.
    m_raw->beginGroup(QStringLiteral("frmPelorin"));
    return m_raw.get();
}

void TestStartup::storeAccount(const QString &user, const QString &password)
{
    SettingsStore store(QStringLiteral("frmPelorin"));
    store.writeString(SettingsNames::UserName, user);
    store.writeString(SettingsNames::Pass, password);
    QVERIFY(store.commit());
}

void TestStartup::versionOfTheClient()
{
    // The file version is the same value that appears as v= in the page address and in the
    // splash's version text.
    QCOMPARE(GetVersionValue(TVersionKey::FileVersion).trimmed(), QStringLiteral("1.1.0.9"));
    QCOMPARE(GetVersionValue(TVersionKey::ProductVersion), QStringLiteral("1.10"));
    QCOMPARE(GetVersionValue(TVersionKey::OriginalFilename), QStringLiteral("Pelorin.exe"));
}

void TestStartup::logIn_data()
{
    // A status of 0 means the account server is stopped rather than answering.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("loggedIn");
    // Expected error texts, in the order the fixture recorded them.
    QTest::addColumn<QStringList>("messages");

    // The refusal text quotes the stored user name, so it must match the account written in logIn.
    const QString refused = QStringLiteral("【a+b c@x.jp】\r\n\r\nユーザー認証できませんでした。\r\n"
                                           "登録情報で設定内容をご確認ください。\r\n");
    // The status code is appended to this text, for example 503 gives StatusCode=503.
    const QString network = QStringLiteral("インターネット接続に問題が発生しました。\r\n\r\n"
                                           "このアプリケーションはインターネットに接続している環境でご利用ください。"
                                           "\r\n\r\nStatusCode=");
    QTest::newRow("accepted") << 200 << Accepted << true << QStringList();
    QTest::newRow("refused") << 200 << QByteArray("<r><isAuthenticated>false</isAuthenticated></r>") << false
                             << QStringList {refused};
    // A 404 is told only as a refusal, while a 503 gets the connection message first and then the
    // refusal.
    QTest::newRow("404") << 404 << QByteArray() << false << QStringList {refused};
    QTest::newRow("503") << 503 << QByteArray() << false << QStringList {network + QStringLiteral("503"), refused};
    // The body is cut off after the point value. The yes is still taken, the member logs in with 7
    // points, and the parse error is the only message.
    QTest::newRow("malformed after a yes")
        << 200 << QByteArray("<r><isAuthenticated>true</isAuthenticated><point>7</point") << true
        << QStringList {QStringLiteral("XMLParseError=Xml Parse error")};
    QTest::newRow("empty body") << 200 << QByteArray() << false << QStringList {refused};
    // Nobody said no: the member is told the server could not be reached, not refused.
    QTest::newRow("no server") << 0 << QByteArray() << false << QStringList {Texts::accountServerUnreachable()};
}

void TestStartup::logIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, messages);

    storeAccount(QStringLiteral("a+b c@x.jp"), QStringLiteral("pw12"));
    // Stopping the server makes the request fail to connect. No request is then recorded, which is
    // why the request check below is skipped when the status is 0.
    if (status == 0)
        m_fixture->stopAccountServer();
    else
        m_fixture->answerAccount(status, reply.toStdString());

    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    QStringList shown;
    // Every message must be an error; their texts are gathered in order so the whole list can be
    // compared at once.
    for (const auto &message : m_fixture->messages) {
        QCOMPARE(message.type, MessageDialog::Type::Error);
        shown << message.text;
    }
    QCOMPARE(shown, messages);
    if (status != 0)
        QCOMPARE(m_fixture->accountRequests(), QStringList {QStringLiteral("/_pelorin/auth.php?m=a+b c@x.jp&p=pw12")});

    if (loggedIn) {
        QCOMPARE(form.components().sta1->text(), QStringLiteral("ID: a+b c@x.jp"));
        QCOMPARE(form.components().sta2->text(),
                 status == 200 && reply == Accepted ? QStringLiteral("所有ポイント: 120P")
                                                    : QStringLiteral("所有ポイント: 7P"));
        // The page query form-encodes the user name: the plus sign becomes %2B and the space
        // becomes a plus sign. QTRY waits up to 20 s because the page loads asynchronously.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->pages().value(0),
                                  QStringLiteral("/quenvel/index.php?m=a%2Bb+c@x.jp&p=pw12&v=1.1.0.9&t=1"), 20000);
    } else {
        QCOMPARE(form.components().sta1->text(), QString());
        QCOMPARE(form.components().sta2->text(), QString());
        // A member who is not logged in ends on about:blank, and the site records no page.
        QTRY_COMPARE_WITH_TIMEOUT(form.lastCompletedUrl(), QStringLiteral("about:blank"), 20000);
        QCOMPARE(m_fixture->pages(), QStringList());
    }
}

// The account server's certificate is by an authority nobody trusts: nothing is sent, and
// the member reads why, once; no second message says the account was refused.
void TestStartup::certificateProblemIsToldOnce()
{
    TestCertificates certificates;
    // On failure, the certificate helper's own error is printed as the reason.
    QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
    using Server = TestCertificates::Server;
    LoopbackServer account(certificates.certificateFile(Server::UnknownAuthority),
                           certificates.keyFile(Server::UnknownAuthority));
    QVERIFY(account.isValid());
    // Atomic because the handler runs on the server's thread while the test reads the count on the
    // main thread.
    std::atomic<int> requests {0};
    // Any POST would be answered as accepted, so a nonzero count would show that a request got
    // through the handshake.
    account.server().Post(R"(/.*)", [&requests](const httplib::Request &, httplib::Response &res) {
        ++requests;
        res.set_content(Accepted.toStdString(), "text/xml");
    });
    account.start();
    // Only the account origin is pointed at this server; the other origins are kept as they were.
    Origins origins = Origins::get();
    origins.account = account.origin();
    Origins::setForTesting(origins);
    storeAccount(QStringLiteral("a+b c@x.jp"), QStringLiteral("pw12"));

    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    // Exactly one message: the certificate problem, with no refusal message after it.
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(m_fixture->messages.first().text.contains(Texts::certificateProblem(CertificateProblem::UnknownAuthority)),
             qPrintable(m_fixture->messages.first().text));
    QCOMPARE(requests.load(), 0);
    QVERIFY(form.components().sta1->text().isEmpty());
    QCOMPARE(m_fixture->pages(), QStringList());
}

void TestStartup::siteHearsNothingBeforeTheLogIn_data()
{
    QTest::addColumn<QByteArray>("reply");
    // A path beginning with a slash is relative to the site origin; about:blank is compared as it
    // stands.
    QTest::addColumn<QString>("firstPage"); // the view's one history entry afterwards
    QTest::addColumn<bool>("beforeNavigate"); // reported for it (the engine asks of no blank page)

    QTest::newRow("accepted") << Accepted << QStringLiteral("/quenvel/index.php?m=u@x.jp&p=pw&v=1.1.0.9&t=1") << true;
    QTest::newRow("refused") << QByteArray("<r><isAuthenticated>false</isAuthenticated></r>")
                             << QStringLiteral("about:blank") << false;
}

// The log-in and the web engine start before the window, yet the site hears nothing until
// the log-in is accepted (a refused member's start asks it for nothing), and the member sees no trace
// of the start: the first page is the first history entry, the first page completed and
// the only one.
void TestStartup::siteHearsNothingBeforeTheLogIn()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, firstPage);
    QFETCH(bool, beforeNavigate);

    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    // Holding the replies for up to 10 s keeps the log-in unanswered while the window is built and
    // shown.
    m_fixture->answerAccount(200, reply.toStdString());
    m_fixture->holdAccountReplies(std::chrono::seconds(10));

    // The log-in goes out before the web engine starts, and the window takes its answer
    // instead of sending another.
    StartUp::Begun startUp = StartUp::begin();
    QVERIFY(startUp.logIn);
    // Waits until the fixture has recorded the one request begin sent, before the form exists.
    QTRY_COMPARE(m_fixture->accountRequests().size(), 1);
    TfrmPelorin form;
    // Handed over before FormCreate, so the form uses this request. The single request seen after
    // the release shows that no second one was sent.
    form.setStartedLogIn(std::move(startUp.logIn));
    BrowserView *web = form.components().web;
    QStringList completed;
    // Only top-level completions are gathered; completions of subframes are ignored.
    connect(web, &BrowserView::documentComplete, this, [&](const QString &url, bool isTop) {
        if (isTop)
            completed << url;
    });
    // Both spies exist before FormCreate, so any navigation or command-state change made during
    // start-up is counted.
    QSignalSpy navigations(web, &BrowserView::beforeNavigate);
    QSignalSpy commands(web, &BrowserView::commandStateChange);

    // With the answer still out, the start-up returns and the window shows, saying that
    // the log-in is out; the site has heard nothing.
    QVERIFY(form.FormCreate());
    QCOMPARE(form.components().sta0->text(), Texts::loggingIn());
    QVERIFY(!form.authenticated());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Gives the event loop time to run; the site must still have recorded no page.
    QTest::qWait(200);
    QCOMPARE(m_fixture->pages(), QStringList());
    QCOMPARE(form.components().sta0->text(), Texts::loggingIn());
    // After the release, the answer arrives; the request list still holds one entry.
    m_fixture->releaseAccountReplies();
    QCOMPARE(m_fixture->accountRequests(), QStringList {QStringLiteral("/_pelorin/auth.php?m=u@x.jp&p=pw")});

    const QString expected = firstPage.startsWith(QLatin1Char('/')) ? m_fixture->siteOrigin() + firstPage : firstPage;
    QTRY_COMPARE_WITH_TIMEOUT(form.lastCompletedUrl(), expected, 20000);
    // Only the expected address completed, so no blank page completed before the first page.
    QCOMPARE(completed, QStringList {expected});
    QCOMPARE(navigations.size(), beforeNavigate ? 1 : 0);
    if (beforeNavigate)
        QCOMPARE(navigations.first().first().toString(), expected);
    // A single history entry with no way back: the Prev and Next buttons stay disabled and no
    // command-state change was signalled.
    QCOMPARE(web->history()->count(), 1);
    QCOMPARE(web->history()->currentItem().url().toString(QUrl::FullyEncoded), expected);
    QVERIFY(!web->history()->canGoBack());
    QVERIFY(!form.components().btnPrev->isEnabled());
    QVERIFY(!form.components().btnNext->isEnabled());
    QVERIFY(commands.isEmpty());
    if (firstPage.startsWith(QLatin1Char('/')))
        QCOMPARE(m_fixture->pages().value(0), firstPage);
    else
        QCOMPARE(m_fixture->pages(), QStringList());
}

void TestStartup::noAccountEndsWithoutStoring()
{
    // The wizard comes up; the user closes it and confirms.
    m_fixture->answer = MessageDialog::Result::Yes;
    bool wizardShown = false;
    // The callback runs when the wizard opens modally; closing it leads to the question that the
    // Yes answer above confirms.
    withModal<TfrmStart>(this, [&](TfrmStart *wizard) {
        wizardShown = true;
        wizard->close();
    });
    TfrmPelorin form;
    // FormCreate returns false when no account comes out of the wizard, and the window is never
    // shown.
    QVERIFY(!form.FormCreate());
    QVERIFY(wizardShown);
    QVERIFY(!form.isVisible());
    // The only message is one Information message, and no log-in request is sent.
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages.first().type, MessageDialog::Type::Information);
    QVERIFY(m_fixture->accountRequests().isEmpty());
    // No frmPelorin group is written, yet the data folder is still created.
    QVERIFY(!QSettings(m_sandbox->settingsFile(), QSettings::IniFormat)
                 .childGroups()
                 .contains(QStringLiteral("frmPelorin")));
    QVERIFY(QFileInfo(m_sandbox->path() + QStringLiteral("/data/Pelorin Quenvel Kit")).isDir());
}

void TestStartup::completedWizardLogsInAgain()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    // Chooses the yes option, moves to the account page, enters mail and password, signs in, then
    // finishes. That sign-in is the first of the two requests checked below.
    withModal<TfrmStart>(this, [](TfrmStart *wizard) {
        wizard->components().rad1_yes->setChecked(true);
        wizard->btnNextClick(wizard->components().btnNext);
        wizard->components().txtMail->setText(QStringLiteral("u@x.jp"));
        wizard->components().txtPass->setText(QStringLiteral("1234"));
        wizard->btnNextClick(wizard->components().btnNext); // signs in, on to the done page
        wizard->btnNextClick(wizard->components().btnNext); // 完了
    });
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    QCOMPARE(form.member().userName, QStringLiteral("u@x.jp"));
    // Checked by the wizard, then once more by the start-up.
    QCOMPARE(m_fixture->accountRequests(), QStringList(2, QStringLiteral("/_pelorin/auth.php?m=u@x.jp&p=1234")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->pages().value(0),
                              QStringLiteral("/quenvel/index.php?m=u@x.jp&p=1234&v=1.1.0.9&t=1"), 20000);
    QVERIFY(m_fixture->messages.isEmpty());
    // Nothing is stored until the window closes.
    QVERIFY(!QFile::exists(m_sandbox->settingsFile()));
    QVERIFY(form.close());
    // The password comes back under gPass exactly as it was typed.
    QCOMPARE(raw()->value(QStringLiteral("gPass")).toString(), QStringLiteral("1234"));
}

void TestStartup::settingsApplied()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, QStringLiteral("u@x.jp"));
        store.writeString(SettingsNames::Pass, QStringLiteral("pw"));
        // Top -8 with Left 33 opens at (33, -8), since x comes from Left and y from Top. A
        // slightly negative Top is kept.
        store.writeInteger(SettingsNames::Top, -8);
        store.writeInteger(SettingsNames::Left, 33);
        store.writeInteger(SettingsNames::Width, 800);
        // A height that is not a number falls back to the default height of 760, while the stored
        // width of 800 is used.
        store.writeString(SettingsNames::Height, QStringLiteral("tall"));
        // P1 is written encrypted with key 1 and must decrypt back to the pin 1234.
        store.writeString(SettingsNames::P1, EncryptSetting(QStringLiteral("1234"), 1));
        // An unreadable P2 leaves set2's inetId empty and does not stop the start-up.
        store.writeString(SettingsNames::P2, QStringLiteral("not base64 at all"));
        // A stored 5 comes back as patMord 1.
        store.writeInteger(SettingsNames::PatMord, 5);
        QVERIFY(store.commit());
    }
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    QCOMPARE(form.pos(), QPoint(33, -8));
    QCOMPARE(form.size(), QSize(800, 760));
    QCOMPARE(form.member().set1.pin, QStringLiteral("1234"));
    QCOMPARE(form.member().patMord, 1);
    QCOMPARE(form.member().set2.inetId, QString());
}

void TestStartup::storedBoundsApplied_data()
{
    // The opened rectangle takes x from Left and y from Top: stored {10, 20, 1000, 700} opens as
    // QRect(20, 10, 1000, 700).
    QTest::addColumn<QList<int>>("stored"); // Top, Left, Width, Height
    QTest::addColumn<QRect>("opened");
    // The test's screen is 1600 x 1200; the default 900 x 760 centres at (350, 220).
    const QRect centred(350, 220, 900, 760);
    QTest::newRow("fits") << QList<int> {10, 20, 1000, 700} << QRect(20, 10, 1000, 700);
    QTest::newRow("narrower than the toolbar") << QList<int> {10, 20, 880, 700} << QRect(20, 10, 880, 700);
    // A window partly off the screen keeps its bounds. Only bounds that are absurd or entirely off
    // every screen fall back to the centred default.
    QTest::newRow("partly off the screen") << QList<int> {100, -400, 900, 760} << QRect(-400, 100, 900, 760);
    QTest::newRow("width 2^31-1") << QList<int> {10, 20, 2147483647, 700} << centred;
    QTest::newRow("height -5") << QList<int> {10, 20, 900, -5} << centred;
    QTest::newRow("far off to the left") << QList<int> {10, -50000, 900, 760} << centred;
    QTest::newRow("below every screen") << QList<int> {5000, 20, 900, 760} << centred;
}

// The bounds are checked twice: as position and size before the window shows, and as frame
// geometry once it is exposed. After close, the same four numbers must be written back, so rows
// that fell back store the centred values.
void TestStartup::storedBoundsApplied()
{
    QFETCH(QList<int>, stored);
    QFETCH(QRect, opened);
    m_fixture->answerAccount(200, Accepted.toStdString());
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, QStringLiteral("u@x.jp"));
        store.writeString(SettingsNames::Pass, QStringLiteral("pw"));
        store.writeInteger(SettingsNames::Top, stored[0]);
        store.writeInteger(SettingsNames::Left, stored[1]);
        store.writeInteger(SettingsNames::Width, stored[2]);
        store.writeInteger(SettingsNames::Height, stored[3]);
        QVERIFY(store.commit());
    }
    {
        TfrmPelorin form;
        QVERIFY(form.FormCreate());
        QCOMPARE(QRect(form.pos(), form.size()), opened);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.frameGeometry(), opened);
        QVERIFY(form.close());
    }
    // What opened is what is written back: bounds that fit come back unchanged.
    QSettings *written = raw();
    QCOMPARE(written->value(QStringLiteral("Top")).toString(), QString::number(opened.top()));
    QCOMPARE(written->value(QStringLiteral("Left")).toString(), QString::number(opened.left()));
    QCOMPARE(written->value(QStringLiteral("Width")).toString(), QString::number(opened.width()));
    QCOMPARE(written->value(QStringLiteral("Height")).toString(), QString::number(opened.height()));
}

void TestStartup::closeWritesEveryValue()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    {
        TfrmPelorin form;
        QVERIFY(form.FormCreate());
        form.show();
        // A position partly off the screen is stored as it is: Left -20 and Top -8.
        form.move(-20, -8);
        changeMember(form, [&](MemberSettings &m) {
            m.set1.inetId = QStringLiteral("inet");
            m.set1.pin = QStringLiteral("1234");
            m.set2.pin.clear();
            m.patMord = 2;
        });
        QVERIFY(form.close());
    }
    QSettings *stored = raw();
    // Close writes the whole group, 15 keys in all, not only the values that changed.
    QCOMPARE(stored->childKeys().size(), 15);
    QCOMPARE(stored->value(QStringLiteral("Top")).toString(), QStringLiteral("-8"));
    QCOMPARE(stored->value(QStringLiteral("Left")).toString(), QStringLiteral("-20"));
    QCOMPARE(stored->value(QStringLiteral("gII1")).toString(), QStringLiteral("inet"));
    QCOMPARE(stored->value(QStringLiteral("gI2")).toString(), QString());
    const QString p1 = stored->value(QStringLiteral("gP1")).toString();
    // The pin is stored encrypted as eight characters ending in ==, and decrypting it with key 1
    // gives back 1234.
    QCOMPARE(p1.size(), 8);
    QVERIFY(p1.endsWith(QStringLiteral("==")));
    QCOMPARE(DecryptSetting(p1, 1), QStringLiteral("1234"));
    // A cleared pin is stored as an empty string.
    QCOMPARE(stored->value(QStringLiteral("gP2")).toString(), QString());
    QCOMPARE(stored->value(QStringLiteral("gPatMord")).toString(), QStringLiteral("2"));
}

void TestStartup::terminationSignalWritesSettings()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    {
        TfrmPelorin form;
        QVERIFY(form.FormCreate());
        OrderlyClose orderlyClose;
        // The first callback closes the form, so the signal takes the same path as a user closing
        // the window.
        orderlyClose.deliverTo(
            &form, [&form] { form.close(); }, [] { return false; });
        form.show();
        // A value changed only in memory, so the test can see that the close caused by the signal
        // wrote the settings.
        changeMember(form, [&](MemberSettings &m) { m.set1.pars = QStringLiteral("written by the signal"); });
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ::raise(SIGTERM);
        QTRY_VERIFY(!form.isVisible());
    }
    // Read after the form's scope has ended, so the value checked is the one that was written.
    QCOMPARE(raw()->value(QStringLiteral("gR1")).toString(), QStringLiteral("written by the signal"));
}

void TestStartup::failedWriteIsTold()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    QFile::remove(m_sandbox->settingsFile());
    // A folder at the file's path makes the write fail. The scope guard removes it even if a later
    // check returns early.
    QVERIFY(QDir().mkpath(m_sandbox->settingsFile())); // a folder where the file belongs
    auto tidy = qScopeGuard([&] { QDir(m_sandbox->settingsFile()).removeRecursively(); });
    // Cleared so that only the message from the failed write is counted.
    m_fixture->messages.clear();
    // writeSettings returns false and tells the member with one error message.
    QVERIFY(!form.writeSettings());
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages.first().type, MessageDialog::Type::Error);
    QVERIFY(m_fixture->messages.first().text.startsWith(QStringLiteral("設定を保存できませんでした。")));
}

void TestStartup::dataFolderThatCannotBeMade()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    const QString folder = m_sandbox->path() + QStringLiteral("/data/Pelorin Quenvel Kit");
    QDir(folder).removeRecursively();
    // A plain file at the folder's path makes creating the folder fail.
    QFile blocker(folder); // a file where the folder belongs
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto tidy = qScopeGuard([&] { QFile::remove(folder); });
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    // One message about the folder, and the start-up carries on.
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages.first().text, QStringLiteral("データフォルダの作成に失敗しました。"));
    // The start-up goes on: logged in all the same.
    QCOMPARE(form.components().sta1->text(), QStringLiteral("ID: u@x.jp"));
}

void TestStartup::splashClosesWhenTheWindowShows()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    SplashScreen *splash = form.components().AdvSmoothSplashScreen1;
    // The splash is already up when FormCreate returns.
    QVERIFY(splash->isShowing());
    QCOMPARE(splash->versionText(), QStringLiteral("Version 1.1.0.9"));
    // Without WA_QuitOnClose, closing the splash cannot end the application. It also never takes
    // focus and stays on top.
    QVERIFY(!splash->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(splash->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QSignalSpy closed(splash, &SplashScreen::closed);
    form.show();
    // Showing the window closes the splash within 3 s, and it ends at fade level 10.
    QVERIFY(closed.wait(3000));
    QVERIFY(!splash->isVisible());
    QCOMPARE(splash->fadeLevel(), 10);

    // Shown again (the version window), a click closes it; hiding twice changes nothing.
    splash->showSplash();
    // Shown again, it fades up to 255 before the click closes it.
    QTRY_COMPARE(splash->fadeLevel(), 255);
    QTest::mouseClick(splash, Qt::LeftButton);
    QVERIFY(closed.wait(3000));
    splash->hideSplash();
    // A second hide of a closed splash emits nothing more, so only two closes are counted.
    QCOMPARE(closed.size(), 2);
}

void TestStartup::splashWhileTheMemberWaits_data()
{
    QTest::addColumn<bool>("answeredAhead");
    QTest::newRow("log-in answered before the window") << true;
    QTest::newRow("log-in still waited for") << false;
}

namespace {
// Calls back for every widget shown while it lives.
class ShowWatch : public QObject
{
public:
    // Installed on the application, so it sees the Show event of every object. Qt removes the
    // filter when this object is destroyed.
    explicit ShowWatch(std::function<void(QObject *)> onShow)
        : m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returns false so every event still reaches its target unchanged.
        if (event->type() == QEvent::Show)
            m_onShow(watched);
        return false;
    }

private:
    std::function<void(QObject *)> m_onShow;
};
} // namespace

// The splash is there whenever the member waits: with a log-in still unanswered it is on
// screen until the window shows, and when the answer came before the window was made, the
// page is asked for first and the splash follows at once. Either way it is showing when
// the start-up returns.
void TestStartup::splashWhileTheMemberWaits()
{
    QFETCH(bool, answeredAhead);
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    m_fixture->answerAccount(200, Accepted.toStdString());
    if (!answeredAhead)
        m_fixture->holdAccountReplies(std::chrono::seconds(10));
    StartUp::Begun startUp = StartUp::begin();
    QVERIFY(startUp.logIn);
    // Ahead: waits until the log-in is answered before the form exists. Otherwise the reply is
    // held and the test waits only until the request is recorded.
    if (answeredAhead)
        QTRY_VERIFY(startUp.logIn->isAnswered());
    else
        QTRY_COMPARE(m_fixture->accountRequests().size(), 1);
    TfrmPelorin form;
    form.setStartedLogIn(std::move(startUp.logIn));
    BrowserView *web = form.components().web;

    // The address the page was asked for when the splash came up.
    std::optional<QString> askedWhenShown;
    // Records the path requested at the first splash show only; later shows leave the value set.
    ShowWatch shows([&](QObject *shown) {
        if (!askedWhenShown && qobject_cast<SplashScreen *>(shown))
            askedWhenShown = web->page()->requestedUrl().path();
    });
    QVERIFY(form.FormCreate());
    QVERIFY(form.components().AdvSmoothSplashScreen1->isShowing());
    QVERIFY(askedWhenShown);
    if (answeredAhead) {
        // The answer was in before the splash came up, so the page was already asked for by then.
        QCOMPARE(*askedWhenShown, QStringLiteral("/quenvel/index.php"));
    } else {
        // The start-up returned with the answer still out: the splash is up, nothing asked.
        QCOMPARE(*askedWhenShown, QString());
        QCOMPARE(web->page()->requestedUrl(), QUrl());
        m_fixture->releaseAccountReplies();
        // Once released, the answer leads to the page request while the splash is already up.
        QTRY_COMPARE(web->page()->requestedUrl().path(), QStringLiteral("/quenvel/index.php"));
    }
}

// The keyboard is the page's from the start: the browser holds the window's focus before
// any document has completed, and has it once the window is active, instead of the
// toolbar's first button.
void TestStartup::keyboardIsThePagesFromTheStart()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    TfrmPelorin form;
    BrowserView *web = form.components().web;
    // True for the view itself or any widget inside it, so focus on the engine's inner widget also
    // counts.
    const auto inBrowser = [web](QWidget *widget) { return widget && (widget == web || web->isAncestorOf(widget)); };
    // Checked right after construction, before FormCreate and before any document has completed.
    QVERIFY(inBrowser(form.focusWidget()));
    QVERIFY(form.FormCreate());
    QVERIFY(form.lastCompletedUrl().isEmpty());
    QVERIFY(inBrowser(form.focusWidget()));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // After activation it is the application's focus widget that must be in the browser.
    QTRY_VERIFY(inBrowser(QApplication::focusWidget()));
}

void TestStartup::secondInstanceBringsTheFirstForward()
{
    m_fixture->answerAccount(200, Accepted.toStdString());
    storeAccount(QStringLiteral("u@x.jp"), QStringLiteral("pw"));
    SingleInstance first(QStringLiteral("PelorinQuenvelMutexTest"));
    // The first instance claims the name. Its come-forward request is wired to bringForward only
    // after the form exists.
    QVERIFY(first.tryToBeFirst());
    TfrmPelorin form;
    QVERIFY(form.FormCreate());
    connect(&first, &SingleInstance::comeForwardRequested, &form, &TfrmPelorin::bringForward);
    form.show();
    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());

    SingleInstance second(QStringLiteral("PelorinQuenvelMutexTest"));
    // A second instance with the same name cannot be first.
    QVERIFY(!second.tryToBeFirst());
    // The answer needs the first copy's event loop, which in a real second program runs
    // in the first process; here it runs while the second waits on another thread.
    bool answered = false;
    // askFirstToComeForward waits for an answer that needs this thread's event loop. QTRY_VERIFY
    // runs that loop while the asker waits on its own thread.
    std::thread asker([&] {
        SingleInstance other(QStringLiteral("PelorinQuenvelMutexTest"));
        answered = other.askFirstToComeForward();
    });
    QTRY_VERIFY(!form.isMinimized());
    // Joining makes the thread's write to answered visible before it is checked.
    asker.join();
    QVERIFY(answered);
    QVERIFY(form.isVisible());
}

// QTEST_MAIN builds the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
