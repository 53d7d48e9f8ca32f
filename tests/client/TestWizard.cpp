/*
 * Drives the start-up wizard (TfrmStart) through its pages with real clicks and keys, with the
 * fixture's account scripts answering. Each test checks the page index FPage, which panels and
 * buttons show or are enabled, the account requests the fixture recorded, and the messages it
 * collected while answering with its preset result. init builds a fresh wizard for every test and
 * cleanup destroys it, so no page, choice or typed text carries over. toAccountPage is the shared
 * step from page 0 to page 1, picking the existing-account or new-account radio button first.
 * mailAddress tests the static address rule with no window involved.
 */
#include "ClientTestCase.h"
#include "UserSandbox.h"
#include "uniPelorin.h"
#include "uniStart.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Each private slot is a Qt Test case run in declaration order, with init before and cleanup after
// it; a _data slot supplies the rows for the slot of the same name.
class TestWizard : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mailAddress_data();
    void mailAddress();
    void form();
    void nextRule();
    void newAccountToDone();
    void knownAddress_data();
    void knownAddress();
    void signUpFailureShownAsReply_data();
    void signUpFailureShownAsReply();
    void failedSignInKeepsTheText();
    void backKeepsTheEdits();
    void reissueLink();
    void closingAsks();

private:
    // Leaves the wizard on page 1 with Panel2 shown; existing picks rad1_yes, which shows the
    // password field, over rad1_no. A failed check here marks the calling test failed.
    void toAccountPage(bool existing);

    // Made in init and destroyed in cleanup, once per test.
    std::unique_ptr<TfrmStart> m_wizard;
};

// Auth reply that accepts the account with zero points.
const char Accepted[] = "<r><isAuthenticated>true</isAuthenticated><point>0</point></r>";
// Auth reply that refuses the account and carries no point element.
const char Refused[] = "<r><isAuthenticated>false</isAuthenticated></r>";
// Reminder reply that knownAddress and reissueLink expect to be taken as a mailed password.
const char Mailed[] = "ご登録のメールアドレスにパスワードをメールでお送りしました。";

void TestWizard::initTestCase()
{
    // Run-wide start only; each test makes its own wizard in init.
    startRun();
}

void TestWizard::init()
{
    startTest();
    // A new wizard per test, so FPage and typed text start from scratch.
    m_wizard = std::make_unique<TfrmStart>();
    // Shown so that isVisible on its panels and fields reflects the wizard's own choices and not a
    // hidden parent.
    m_wizard->show();
}

void TestWizard::cleanup()
{
    // Destroyed before endTest, while the test's fixture is still in place.
    m_wizard.reset();
    endTest();
}

void TestWizard::toAccountPage(bool existing)
{
    (existing ? m_wizard->components().rad1_yes : m_wizard->components().rad1_no)->setChecked(true);
    // Next moves from page 0 to page 1 once a radio button is set.
    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);
    QCOMPARE(m_wizard->FPage, 1);
    QVERIFY(m_wizard->components().Panel2->isVisible());
}

void TestWizard::mailAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("shortest") << QStringLiteral("a@b.cd") << true;
    QTest::newRow("dot third of four") << QStringLiteral("a@bc.d") << false;
    QTest::newRow("three-character domain") << QStringLiteral("a@b.c") << false;
    QTest::newRow("no dot in the domain") << QStringLiteral("a@bcde") << false;
    QTest::newRow("domain starts with a dot") << QStringLiteral("a@.bcd") << false;
    // Dots at either end of the local part and at the end of a longer domain pass; a double dot, a
    // second @, a plus, a blank or a double-byte character fails.
    QTest::newRow("dot starts the local part") << QStringLiteral(".a@b.cd") << true;
    QTest::newRow("dot ends the local part") << QStringLiteral("a.@b.cd") << true;
    QTest::newRow("dot ends a long domain") << QStringLiteral("a@bc.de.") << true;
    QTest::newRow("double dot") << QStringLiteral("a..b@c.de") << false;
    QTest::newRow("second @") << QStringLiteral("a@b@c.de") << false;
    QTest::newRow("plus") << QStringLiteral("a+b@c.de") << false;
    QTest::newRow("double-byte") << QStringLiteral("あ@b.cd") << false;
    QTest::newRow("empty local part") << QStringLiteral("@b.cd") << false;
    QTest::newRow("no @") << QStringLiteral("ab.cd") << false;
    QTest::newRow("blank") << QStringLiteral("a b@c.de") << false;
    QTest::newRow("ordinary") << QStringLiteral("taro_yamada-1@mail.example.jp") << true;
}

void TestWizard::mailAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    // CheckMailAddress is static, so the rule is checked without touching the window.
    QCOMPARE(TfrmStart::CheckMailAddress(address), accepted);
}

void TestWizard::form()
{
    QCOMPARE(m_wizard->windowTitle(), QStringLiteral("FalvanePelorinクエンベルキットの初期設定"));
    QCOMPARE(m_wizard->findChild<QWidget *>(QStringLiteral("clientArea"))->size(), QSize(553, 310));
    QVERIFY(m_wizard->components().Panel1->isVisible());
    QVERIFY(!m_wizard->components().Panel2->isVisible());
    QVERIFY(!m_wizard->components().Panel4->isVisible());
    QVERIFY(m_wizard->components().rad1_no->isChecked());
    QVERIFY(!m_wizard->components().btnBack->isEnabled());
    QVERIFY(m_wizard->components().btnNext->isDefault());
    // The address field takes no input method, and its length limit sits above 100000 instead of a
    // small cap.
    QVERIFY(!m_wizard->components().txtMail->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(m_wizard->components().txtMail->maxLength() > 100000);
    // The password field shows typed text as it is.
    QCOMPARE(m_wizard->components().txtPass->echoMode(), QLineEdit::Normal);
    // Enter presses Next.
    QTest::keyClick(m_wizard.get(), Qt::Key_Return);
    // Return reaches btnNext as the default button, and rad1_no, checked from the start, is enough
    // to leave page 0.
    QCOMPARE(m_wizard->FPage, 1);
}

void TestWizard::nextRule()
{
    // Next is enabled on page 1 by the address alone for a new account; for an existing one it
    // also needs a password of at least four characters.
    toAccountPage(false);
    QVERIFY(!m_wizard->components().txtPass->isVisible());
    QVERIFY(m_wizard->components().chkOshirase->isVisible());
    QVERIFY(!m_wizard->components().btnNext->isEnabled());
    QTest::keyClicks(m_wizard->components().txtMail, QStringLiteral("a@b.cd"));
    QVERIFY(m_wizard->components().btnNext->isEnabled()); // no password wanted for a new account

    QTest::mouseClick(m_wizard->components().btnBack, Qt::LeftButton);
    toAccountPage(true);
    QVERIFY(m_wizard->components().txtPass->isVisible());
    QVERIFY(!m_wizard->components().btnNext->isEnabled());
    QTest::keyClicks(m_wizard->components().txtPass, QStringLiteral("123"));
    QVERIFY(!m_wizard->components().btnNext->isEnabled());
    // The fourth character is the one that turns Next on: 123 keeps it off, 1234 enables it.
    QTest::keyClicks(m_wizard->components().txtPass, QStringLiteral("4"));
    QVERIFY(m_wizard->components().btnNext->isEnabled());
    // An address the rule refuses turns Next off again, even with a valid password in place.
    m_wizard->components().txtMail->setText(QStringLiteral("a@b.c"));
    QVERIFY(!m_wizard->components().btnNext->isEnabled());
}

void TestWizard::newAccountToDone()
{
    // regist answers <OK>, taken as an account made; auth then accepts the mailed password.
    m_fixture->answerScript("regist", 200, "<OK>");
    m_fixture->answerScript("auth", 200, Accepted);
    toAccountPage(false);
    m_wizard->components().chkOshirase->setChecked(false);
    QTest::keyClicks(m_wizard->components().txtMail, QStringLiteral("new@example.jp"));
    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);

    // The sign-up request as the fixture recorded it; an=0 goes with the unchecked chkOshirase.
    QCOMPARE(m_fixture->accountRequests().last(),
             QStringLiteral("/_pelorin/regist.php?email=new@example.jp&an=0&pr=Q0002"));
    // After sign-up the wizard stays on page 1 but becomes the sign-in form: FNewAccount turns
    // false, the password field shows, and the notices box and reissue link hide.
    QCOMPARE(m_wizard->FPage, 1);
    QVERIFY(!m_wizard->FNewAccount);
    QVERIFY(m_wizard->components().txtPass->isVisible());
    QVERIFY(!m_wizard->components().chkOshirase->isVisible());
    QVERIFY(!m_wizard->components().lblReissue->isVisible());
    QVERIFY(m_wizard->components().lblMailAlert2->isVisible());
    QVERIFY(m_wizard->components().lblMailAlert2->text().startsWith(
        QStringLiteral("パスワードを記載したメールを送信しました。")));
    // Both buttons are off until a password is typed, and Back stays off afterwards.
    QVERIFY(!m_wizard->components().btnBack->isEnabled());
    QVERIFY(!m_wizard->components().btnNext->isEnabled());
    QTest::keyClicks(m_wizard->components().txtPass, QStringLiteral("482913"));
    QVERIFY(m_wizard->components().btnNext->isEnabled());
    QVERIFY(!m_wizard->components().btnBack->isEnabled());

    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);
    // The sign-in sends the typed address and password; Accepted moves the wizard to page 3, where
    // Panel4 shows the results and Next becomes the finish button.
    QCOMPARE(m_fixture->accountRequests().last(), QStringLiteral("/_pelorin/auth.php?m=new@example.jp&p=482913"));
    QCOMPARE(m_wizard->FPage, 3);
    QVERIFY(m_wizard->components().Panel4->isVisible());
    QVERIFY(!m_wizard->components().btnBack->isVisible());
    QCOMPARE(m_wizard->components().btnNext->text(), QStringLiteral("完了 (&N)"));
    QCOMPARE(m_wizard->components().lblResultMail->text(), QStringLiteral("new@example.jp"));
    QCOMPARE(m_wizard->components().lblResultPass->text(), QStringLiteral("482913"));
    // The credentials are handed out only when the finish button is pressed, not on reaching page
    // 3.
    QVERIFY(m_wizard->userName().isEmpty());

    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);
    QCOMPARE(m_wizard->userName(), QStringLiteral("new@example.jp"));
    QCOMPARE(m_wizard->password(), QStringLiteral("482913"));
    QVERIFY(!m_wizard->isVisible());
    // The whole path shows no message.
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestWizard::knownAddress_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("reminderReply");
    QTest::addColumn<QStringList>("messages");
    const QString question
        = QStringLiteral("このメールアドレスは既に登録済みです。パスワードをお忘れの場合、再発行が可能です。"
                         "\r\n\r\nパスワードの再発行をご希望ですか？");
    // Three rows: yes with the reminder mailed, yes with the server refusing (its reply shown as
    // written), and no, where only the question is shown.
    QTest::newRow("yes, mailed") << int(MessageDialog::Result::Yes) << QByteArray(Mailed)
                                 << QStringList {question,
                                                 QStringLiteral("パスワード再発行メールを送信しました。\r\n"
                                                                "最初に戻り初期設定をやり直してください。")};
    QTest::newRow("yes, refused") << int(MessageDialog::Result::Yes) << QByteArray("送信できませんでした。")
                                  << QStringList {question, QStringLiteral("送信できませんでした。")};
    QTest::newRow("no") << int(MessageDialog::Result::No) << QByteArray(Mailed) << QStringList {question};
}

void TestWizard::knownAddress()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, reminderReply);
    QFETCH(QStringList, messages);
    // regist answers with the already-registered text, so Next asks whether to reissue, and the
    // fixture answers with the row's result.
    m_fixture->answerScript("regist", 200, "このメールアドレスは既に登録済みです。");
    m_fixture->answerScript("reminder", 200, reminderReply.toStdString());
    m_fixture->answer = MessageDialog::Result(answer);
    toAccountPage(false);
    QTest::keyClicks(m_wizard->components().txtMail, QStringLiteral("known@example.jp"));
    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);
    QStringList shown;
    // Only the message texts are compared, in the order they were shown.
    for (const auto &message : m_fixture->messages)
        shown << message.text;
    QCOMPARE(shown, messages);
    QCOMPARE(m_wizard->FPage, 1);
    QVERIFY(m_wizard->components().Panel2->isVisible());
    QCOMPARE(m_wizard->components().txtMail->text(), QStringLiteral("known@example.jp"));
    const bool asked = MessageDialog::Result(answer) == MessageDialog::Result::Yes;
    // The last account request is a reminder for the address exactly when the answer was Yes; with
    // No it stays the sign-up.
    QCOMPARE(
        m_fixture->accountRequests().last().startsWith(QStringLiteral("/_pelorin/reminder.php?m=known@example.jp")),
        asked);
}

void TestWizard::signUpFailureShownAsReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    // The shown value is both what the server sends and what the wizard must show: a failed status
    // as the code and a blank, no server as a lone blank, and <OK> with a line break is not taken
    // as success.
    QTest::newRow("503") << 503 << QStringLiteral("503 ");
    QTest::newRow("no server") << 0 << QStringLiteral(" ");
    QTest::newRow("<OK> with a line break") << 200 << QStringLiteral("<OK>\r\n");
}

void TestWizard::signUpFailureShownAsReply()
{
    QFETCH(int, status);
    QFETCH(QString, shown);
    // Status 0 means the account server is stopped and does not answer.
    if (status == 0)
        m_fixture->stopAccountServer();
    else
        m_fixture->answerScript("regist", status, shown.toStdString());
    toAccountPage(false);
    QTest::keyClicks(m_wizard->components().txtMail, QStringLiteral("new@example.jp"));
    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);
    // One error message; the wizard stays on the new-account form with Back enabled, so the
    // address can be changed.
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages.first().type, MessageDialog::Type::Error);
    QCOMPARE(m_fixture->messages.first().text, shown);
    QCOMPARE(m_wizard->FPage, 1);
    QVERIFY(m_wizard->FNewAccount);
    QVERIFY(m_wizard->components().btnBack->isEnabled());
}

void TestWizard::failedSignInKeepsTheText()
{
    // Refused is a valid answer that says no, so lblMailAlert2 reports it and the typed text
    // stays.
    m_fixture->answerScript("auth", 200, Refused);
    toAccountPage(true);
    QTest::keyClicks(m_wizard->components().txtMail, QStringLiteral("taro@example.jp"));
    QTest::keyClicks(m_wizard->components().txtPass, QStringLiteral("wrong"));
    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);
    QCOMPARE(m_wizard->FPage, 1);
    QCOMPARE(m_wizard->components().txtMail->text(), QStringLiteral("taro@example.jp"));
    QCOMPARE(m_wizard->components().txtPass->text(), QStringLiteral("wrong"));
    QVERIFY(m_wizard->components().btnBack->isEnabled());
    QVERIFY(m_wizard->components().btnNext->isEnabled());
    QVERIFY(m_wizard->components().lblMailAlert2->isVisible());
    QVERIFY(
        m_wizard->components().lblMailAlert2->text().startsWith(QStringLiteral("この情報で認証できませんでした。")));

    // A network failure: the sign-in's own message, and both buttons back.
    m_fixture->answerScript("auth", 500, "");
    QTest::mouseClick(m_wizard->components().btnNext, Qt::LeftButton);
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY(m_fixture->messages.first().text.endsWith(QStringLiteral("StatusCode=500")));
    QVERIFY(m_wizard->components().btnBack->isEnabled());
    QVERIFY(m_wizard->components().btnNext->isEnabled());
}

void TestWizard::backKeepsTheEdits()
{
    // Text typed on the existing-account form survives Back and the switch to a new account; the
    // password is kept but hidden.
    toAccountPage(true);
    QTest::keyClicks(m_wizard->components().txtMail, QStringLiteral("a@b.cd"));
    QTest::keyClicks(m_wizard->components().txtPass, QStringLiteral("secret"));
    QTest::mouseClick(m_wizard->components().btnBack, Qt::LeftButton);
    QCOMPARE(m_wizard->FPage, 0);
    QVERIFY(m_wizard->components().Panel1->isVisible());
    QVERIFY(!m_wizard->components().btnBack->isEnabled());
    QVERIFY(m_wizard->components().btnNext->isEnabled());
    toAccountPage(false);
    QCOMPARE(m_wizard->components().txtMail->text(), QStringLiteral("a@b.cd"));
    QCOMPARE(m_wizard->components().txtPass->text(), QStringLiteral("secret"));
    QVERIFY(!m_wizard->components().txtPass->isVisible());
}

void TestWizard::reissueLink()
{
    toAccountPage(true);
    // Called directly; with the address empty it only shows a message and sends nothing.
    m_wizard->lblReissueClick();
    QCOMPARE(m_fixture->messages.last().text, QStringLiteral("メールアドレスが入力されていません。"));
    QVERIFY(m_fixture->accountRequests().isEmpty());

    m_fixture->answerScript("reminder", 200, Mailed);
    // The link does not apply the address rule, and the blank is sent form-encoded as a plus.
    m_wizard->components().txtMail->setText(QStringLiteral("not checked"));
    m_wizard->lblReissueClick();
    QCOMPARE(m_fixture->accountRequests().last(), QStringLiteral("/_pelorin/reminder.php?m=not+checked"));
    QCOMPARE(m_fixture->messages.last().type, MessageDialog::Type::Information);
    QCOMPARE(m_fixture->messages.last().text,
             QStringLiteral("パスワード再発行メールを送信しました。\r\n届いたパスワードを入力してください。"));
    // The wizard stays on page 1 so the mailed password can be typed.
    QCOMPARE(m_wizard->FPage, 1);
}

void TestWizard::closingAsks()
{
    toAccountPage(false);
    m_fixture->answer = MessageDialog::Result::No;
    // With the fixture answering No, close returns false and the window stays.
    QVERIFY(!m_wizard->close());
    QVERIFY(m_wizard->isVisible());
    // Escape asks the same question, which makes the second recorded message.
    QTest::keyClick(m_wizard.get(), Qt::Key_Escape);
    QVERIFY(m_wizard->isVisible());
    QCOMPARE(m_fixture->messages.size(), 2);
    QCOMPARE(m_fixture->messages.first().type, MessageDialog::Type::Information);
    QVERIFY(m_fixture->messages.first().text.endsWith(QStringLiteral("本当に終了してもよろしいですか？")));
    QCOMPARE(m_wizard->FPage, 1);

    m_fixture->answer = MessageDialog::Result::Yes;
    // Yes lets the close through, and leaving this way sets no user name.
    QVERIFY(m_wizard->close());
    QVERIFY(m_wizard->userName().isEmpty());
}

QTEST_MAIN(TestWizard)
#include "TestWizard.moc"
