#include "ClientFixture.h"
#include "Modal.h"
#include "UserSandbox.h"
#include "platform/OrderlyClose.h"
#include "uniPelorin.h"
#include "uniStart.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <csignal>

// A real stop signal while the first-run wizard is open: the start-up ends as soon as the
// wizard has returned, and what the wizard got from the server is what the close writes.
// (The real program, stopped while its start-up message shows, is tried in
// TestClientFromOutside.)
class TestStartUpStopped : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopWhileTheWizardSignsIn();
    void stopWhileTheWizardIsLeft();

private:
    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<ClientFixture> m_fixture;
};

void TestStartUpStopped::initTestCase()
{
    m_sandbox = std::make_unique<UserSandbox>();
    Platform::catchStopSignals();
}

void TestStartUpStopped::init()
{
    QFile::remove(m_sandbox->settingsFile());
    m_fixture = std::make_unique<ClientFixture>();
}

void TestStartUpStopped::cleanup()
{
    m_fixture.reset();
}

void TestStartUpStopped::stopWhileTheWizardSignsIn()
{
    m_fixture->answerAccount(200, "<r><isAuthenticated>true</isAuthenticated><point>120</point></r>");
    OrderlyClose orderlyClose;
    TfrmPelorin form;
    form.setCloseAsked([&orderlyClose] { return orderlyClose.isRequested(); });
    withModal<TfrmStart>(this, [&](TfrmStart *wizard) {
        ::raise(SIGTERM); // the session ends while the wizard is open
        QTRY_VERIFY(orderlyClose.isRequested());
        // The member signs in all the same, and the server takes the password.
        wizard->rad1_yes->setChecked(true);
        wizard->btnNextClick(wizard->btnNext);
        wizard->txtMail->setText(QStringLiteral("u@x.jp"));
        wizard->txtPass->setText(QStringLiteral("1234"));
        wizard->btnNextClick(wizard->btnNext);
        wizard->btnNextClick(wizard->btnNext); // 完了
    });
    QVERIFY(form.FormCreate());
    // The start-up ended as the wizard returned: no second log-in, nothing filled in.
    QCOMPARE(m_fixture->accountRequests(), QStringList {QStringLiteral("/_pelorin/auth.php?m=u@x.jp&p=1234")});
    QVERIFY(form.components().sta1->text().isEmpty());
    QCOMPARE(form.member().pass, QStringLiteral("1234"));

    // The program then closes the window, which writes the account.
    QVERIFY(form.close());
    QSettings stored(m_sandbox->settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("frmPelorin/gUserName")).toString(), QStringLiteral("u@x.jp"));
    QCOMPARE(stored.value(QStringLiteral("frmPelorin/gPass")).toString(), QStringLiteral("1234"));
}

void TestStartUpStopped::stopWhileTheWizardIsLeft()
{
    m_fixture->answer = MessageDialog::Result::Yes; // "end the setup?": yes
    OrderlyClose orderlyClose;
    TfrmPelorin form;
    form.setCloseAsked([&orderlyClose] { return orderlyClose.isRequested(); });
    withModal<TfrmStart>(this, [&](TfrmStart *wizard) {
        ::raise(SIGTERM);
        QTRY_VERIFY(orderlyClose.isRequested());
        wizard->close();
    });
    // Without an account the program ends as before, having stored nothing.
    QVERIFY(!form.FormCreate());
    QVERIFY(m_fixture->accountRequests().isEmpty());
    QVERIFY(!QFile::exists(m_sandbox->settingsFile()));
}

QTEST_MAIN(TestStartUpStopped)
#include "TestStartUpStopped.moc"
