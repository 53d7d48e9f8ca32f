/*
 * Tests the settings dialog and the password-change dialog against the fixture's loopback account
 * server. init opens the main window with a known member and marks a page as last completed, so
 * any reload has a known target. Most tests register a handler with withModal and then press the
 * main window's button, which opens the dialog modally and runs the handler inside it. Once the
 * dialog has closed, they check the member state, the requests the account server received, the
 * captured messages and the main browser's last requested address. Data rows choose which fields
 * are touched and what the server answers.
 */
#include "BrowserView.h"
#include "ClientTestCase.h"
#include "Modal.h"
#include "UserSandbox.h"
#include "uniChangePass.h"
#include "uniOption.h"
#include "uniPelorin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWebEnginePage>

class TestAccountDialogs : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void filledFromTheMainWindow();
    void okOutcomes_data();
    void okOutcomes();
    void changedPasswordSurvivesAnyClose_data();
    void changedPasswordSurvivesAnyClose();
    void changeAnswered_data();
    void changeAnswered();
    void changeButtonRule();
    void centredOverTheMainWindow();

private:
    QString lastRequestedPage() const;
    void changePassword(TfrmOption *dialog, const QString &newPassword);

    QString m_lastPage;
};

// Reply bodies for the auth script: Accepted has isAuthenticated true, Refused false.
const char Accepted[] = "<r><isAuthenticated>true</isAuthenticated><point>9</point></r>";
const char Refused[] = "<r><isAuthenticated>false</isAuthenticated></r>";
// Body the change_pass script returns in the tests where the change is to succeed.
const char Changed[] = "パスワードを変更いたしました。";

void TestAccountDialogs::initTestCase()
{
    startRun();
}

void TestAccountDialogs::init()
{
    startTest();
    MemberSettings member;
    member.userName = QStringLiteral("taro@example.jp");
    member.pass = QStringLiteral("1111");
    member.set1.inetId = QStringLiteral("A1");
    member.set1.subscriber = QStringLiteral("12345678");
    member.set1.pin = QStringLiteral("1234");
    member.set1.pars = QStringLiteral("5678");
    // Baseline pattern; okOutcomes expects 2 only where the row picks the second set.
    member.patMord = 1;
    openMainWindow(member);
    m_lastPage = m_fixture->siteOrigin() + QStringLiteral("/quenvel/yosou.php?race=1");
    // Reload goes where the last page completed.
    m_main->webNewDocumentComplete(m_lastPage, true);
}

void TestAccountDialogs::cleanup()
{
    endTest();
}

// The page the main window's browser was last asked for. The engine records a request
// the moment it is made, so a navigation that did not happen needs no waiting to prove.
QString TestAccountDialogs::lastRequestedPage() const
{
    // Keeps only the path and query, e.g. "/quenvel/yosou.php?race=1". An empty address gives an
    // empty string, which stands for no navigation.
    const QUrl requested = m_main->components().web->page()->requestedUrl();
    return requested.isEmpty() ? QString() : requested.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

// Through the settings dialog's button, as the user does: the change dialog opens with
// the current password, takes the new one and closes when the server has it.
void TestAccountDialogs::changePassword(TfrmOption *dialog, const QString &newPassword)
{
    QString current;
    // The handler is registered before the blocking button call below and runs once the change
    // dialog is shown.
    withModal<TfrmChangePass>(this, [&](TfrmChangePass *change) {
        current = change->components().txtPass1->text();
        change->components().txtPass2->setText(newPassword);
        QTest::mouseClick(change->components().btnChange, Qt::LeftButton);
    });
    // Blocks until the change dialog has closed.
    dialog->btnChangePassClick();
    QCOMPARE(current, QStringLiteral("1111"));
    // After the server accepts, the settings dialog's password field holds the new password.
    QCOMPARE(dialog->components().txt2->text(), newPassword);
}

void TestAccountDialogs::filledFromTheMainWindow()
{
    // Sets the second pattern through the main window so the radio button can be checked against
    // it.
    changeMember(*m_main, [&](MemberSettings &m) { m.patMord = 2; });
    TfrmOption dialog(m_main->member());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("FalvanePelorin クエンベルキット - 登録情報"));
    QCOMPARE(dialog.findChild<QWidget *>(QStringLiteral("clientArea"))->size(), QSize(449, 565));
    QCOMPARE(dialog.components().txt1->text(), QStringLiteral("taro@example.jp"));
    QCOMPARE(dialog.components().txt2->text(), QStringLiteral("1111"));
    QVERIFY(!dialog.components().txt1->isEnabled());
    QVERIFY(!dialog.components().txt2->isEnabled());
    QCOMPARE(dialog.components().txtP1->text(), QStringLiteral("1234"));
    QCOMPARE(dialog.components().txtP1->echoMode(), QLineEdit::Password);
    QVERIFY(!dialog.components().txtII2->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(dialog.components().radPat2->isChecked());
    // No edits yet, so the changed flag starts false.
    QVERIFY(!dialog.FChanged);
    // The closing button is the one named btnCancel, and it is labelled OK.
    QCOMPARE(dialog.components().btnCancel->text(), QStringLiteral("&OK"));
}

void TestAccountDialogs::okOutcomes_data()
{
    QTest::addColumn<QString>("visit");
    QTest::addColumn<QByteArray>("authReply");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<int>("patMord");
    QTest::addColumn<bool>("reloaded");
    // With -1 the home page is asked for but replaced by the reload, so it is never the last
    // requested page.
    QTest::addColumn<int>("homeOpened"); // 1 yes, 0 no, -1 replaced at once by the reload
    QTest::addColumn<int>("messages");

    QTest::newRow("nothing touched") << QStringLiteral("none") << QByteArray(Accepted) << QStringLiteral("1111") << 1
                                     << false << 0 << 0;
    QTest::newRow("only the chosen set") << QStringLiteral("set") << QByteArray(Accepted) << QStringLiteral("1111") << 2
                                         << true << 0 << 0;
    // Typing a field and setting it back still counts as a change: the row expects a reload.
    QTest::newRow("an edit restored") << QStringLiteral("restore") << QByteArray(Accepted) << QStringLiteral("1111")
                                      << 1 << true << 0 << 0;
    QTest::newRow("new password accepted")
        << QStringLiteral("password") << QByteArray(Accepted) << QStringLiteral("2222") << 1 << false << 1 << 0;
    // The server takes the new password but the check on OK refuses it. The new password is still
    // kept, no home page opens and one message is shown.
    QTest::newRow("new password refused on OK")
        << QStringLiteral("password") << QByteArray(Refused) << QStringLiteral("2222") << 1 << false << 0 << 1;
    QTest::newRow("password and a credential") << QStringLiteral("password+credential") << QByteArray(Accepted)
                                               << QStringLiteral("2222") << 1 << true << -1 << 0;
}

void TestAccountDialogs::okOutcomes()
{
    QFETCH(QString, visit);
    QFETCH(QByteArray, authReply);
    QFETCH(QString, pass);
    QFETCH(int, patMord);
    QFETCH(bool, reloaded);
    QFETCH(int, homeOpened);
    QFETCH(int, messages);
    // auth answers with the row's reply, and change_pass always answers with Changed.
    m_fixture->answerScript("auth", 200, authReply.toStdString());
    m_fixture->answerScript("change_pass", 200, Changed);

    withModal<TfrmOption>(this, [&](TfrmOption *dialog) {
        if (visit == QLatin1String("set"))
            dialog->components().radPat2->setChecked(true);
        if (visit == QLatin1String("restore")) {
            dialog->components().txtR1->setText(QStringLiteral("x"));
            dialog->components().txtR1->setText(QStringLiteral("5678"));
        }
        if (visit.startsWith(QLatin1String("password")))
            changePassword(dialog, QStringLiteral("2222"));
        if (visit.endsWith(QLatin1String("+credential")))
            dialog->components().txtII1->setText(QStringLiteral("B2"));
        QTest::mouseClick(dialog->components().btnCancel, Qt::LeftButton);
    });
    m_main->btnOptionClick();
    // Once the modal loop has returned, the global dialog pointer is null again.
    QVERIFY(!frmOption);

    QCOMPARE(m_main->member().pass, pass);
    QCOMPARE(m_main->member().patMord, patMord);
    QCOMPARE(m_main->member().set1.subscriber, QStringLiteral("12345678"));
    QCOMPARE(m_main->member().set1.inetId,
             visit.endsWith(QLatin1String("+credential")) ? QStringLiteral("B2") : QStringLiteral("A1"));
    QCOMPARE(m_fixture->messages.size(), messages);
    if (messages) {
        QCOMPARE(m_fixture->messages.first().text,
                 QStringLiteral("ご指定のIDとパスワードでは認証できません。\r\n設定をご確認ください。\r\n"));
    }
    // The fixture records each account request as path plus "?" plus the POST body. A password
    // visit sends change_pass and then auth with the new password; every other row sends nothing
    // to the server.
    const QStringList requests = m_fixture->accountRequests();
    if (visit.startsWith(QLatin1String("password"))) {
        QCOMPARE(requests,
                 (QStringList {QStringLiteral("/_pelorin/change_pass.php?m=taro@example.jp&op=1111&np=2222"),
                               QStringLiteral("/_pelorin/auth.php?m=taro@example.jp&p=2222")}));
    } else {
        QCOMPARE(requests, QStringList());
    }
    // The reload, when there is one, comes last and takes the place of the home page.
    const QString home = QStringLiteral("/quenvel/index.php?m=taro@example.jp&p=2222");
    const QString page = QStringLiteral("/quenvel/yosou.php?race=1");
    // For example, "new password accepted" gives home, "password and a credential" gives the
    // reloaded page, and "nothing touched" gives an empty string.
    const QString expected = reloaded ? page : homeOpened == 1 ? home : QString();
    QCOMPARE(lastRequestedPage(), expected);
    // The request is already recorded; the site still needs up to 20 s to actually receive it.
    if (!expected.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->pages().contains(expected), 20000);
}

void TestAccountDialogs::changedPasswordSurvivesAnyClose_data()
{
    QTest::addColumn<bool>("byTheFrame");
    QTest::newRow("closed by the frame") << true;
    QTest::newRow("Esc") << false;
}

void TestAccountDialogs::changedPasswordSurvivesAnyClose()
{
    QFETCH(bool, byTheFrame);
    m_fixture->answerScript("change_pass", 200, Changed);
    withModal<TfrmOption>(this, [&](TfrmOption *dialog) {
        dialog->components().txtII1->setText(QStringLiteral("discarded"));
        changePassword(dialog, QStringLiteral("3333"));
        // Both ways of closing skip OK, so only the password change should remain.
        if (byTheFrame)
            dialog->close();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    m_main->btnOptionClick();
    // The server has the new password: it is the account's password now.
    QCOMPARE(m_main->member().pass, QStringLiteral("3333"));
    // Everything else of the visit is discarded, and nothing was asked of the server again.
    QCOMPARE(m_main->member().set1.inetId, QStringLiteral("A1"));
    // Only the change_pass request: closing without OK asks for no authentication.
    QCOMPARE(m_fixture->accountRequests().size(), 1);
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestAccountDialogs::changeAnswered_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    // A status of 200 with any body other than Changed is shown as the message. A 404 shows
    // nothing, and a 503 shows its status code.
    QTest::newRow("refused") << 200 << QByteArray("現在のパスワードが正しくありません。")
                             << QStringLiteral("現在のパスワードが正しくありません。");
    QTest::newRow("404, silent") << 404 << QByteArray() << QString();
    QTest::newRow("503") << 503 << QByteArray() << QStringLiteral("StatusCode=503");
}

void TestAccountDialogs::changeAnswered()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    m_fixture->answerScript("change_pass", status, reply.toStdString());
    TfrmOption dialog(m_main->member());
    TfrmChangePass change(dialog.components().txt1->text());
    // Wired by hand, so a success would reach the settings dialog.
    connect(&change, &TfrmChangePass::passwordChanged, &dialog, &TfrmOption::passwordChangedOnServer);
    change.show();
    change.components().txtPass2->setText(QStringLiteral("9999"));
    change.btnChangeClick();
    // The checks follow at once, so the reply has been handled by the time btnChangeClick returns.
    // A failed change keeps the dialog open with the typed password, and leaves the settings
    // dialog untouched.
    QVERIFY(change.isVisible());
    QCOMPARE(change.components().txtPass2->text(), QStringLiteral("9999"));
    QCOMPARE(dialog.components().txt2->text(), QStringLiteral("1111"));
    QVERIFY(dialog.acceptedPassword().isEmpty());
    if (message.isEmpty()) {
        QVERIFY(m_fixture->messages.isEmpty());
    } else {
        QCOMPARE(m_fixture->messages.size(), 1);
        // endsWith, because the shown text may carry a prefix before the server's words.
        QVERIFY(m_fixture->messages.first().text.endsWith(message));
    }
}

void TestAccountDialogs::changeButtonRule()
{
    TfrmOption dialog(m_main->member());
    TfrmChangePass change(dialog.components().txt1->text());
    connect(&change, &TfrmChangePass::passwordChanged, &dialog, &TfrmOption::passwordChangedOnServer);
    change.show();
    // Focus is only settled once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&change));
    QCOMPARE(change.windowTitle(), QStringLiteral("パスワードの変更"));
    QCOMPARE(change.findChild<QWidget *>(QStringLiteral("clientArea"))->size(), QSize(323, 164));
    QCOMPARE(QApplication::focusWidget(), change.components().txtPass2);
    // Only one field changes per step, so each step tests that field's effect on the button alone.
    change.components().txtPass1->setText(QStringLiteral("111"));
    change.components().txtPass2->setText(QStringLiteral("2222"));
    QVERIFY(!change.components().btnChange->isEnabled());
    change.components().txtPass1->setText(QStringLiteral("1111"));
    QVERIFY(change.components().btnChange->isEnabled());
    change.components().txtPass2->setText(QStringLiteral("222"));
    QVERIFY(!change.components().btnChange->isEnabled());
}

void TestAccountDialogs::centredOverTheMainWindow()
{
    // The second position, which is not the origin, shows that the centring follows the main
    // window.
    for (const QPoint at : {QPoint(0, 0), QPoint(333, 127)}) {
        m_main->move(at);
        QRect seen;
        withModal<TfrmOption>(this, [&](TfrmOption *dialog) { seen = dialog->frameGeometry(); });
        m_main->btnOptionClick();
        const QRect main = m_main->frameGeometry();
        // Integer centring on both axes: with a main left of 333, main width 800 and dialog width
        // 460, the left is 333 + 400 - 230 = 503.
        QCOMPARE(seen.left(), main.left() + main.width() / 2 - seen.width() / 2);
        QCOMPARE(seen.top(), main.top() + main.height() / 2 - seen.height() / 2);
    }
}

QTEST_MAIN(TestAccountDialogs)
#include "TestAccountDialogs.moc"
