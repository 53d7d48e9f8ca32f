#include "ClientFixture.h"
#include "Modal.h"
#include "ModalCloser.h"
#include "UserSandbox.h"
#include "net/AccountProtocol.h"
#include "net/HttpClient.h"
#include "platform/OrderlyClose.h"
#include "settings/SettingsStore.h"
#include "uniChangePass.h"
#include "uniOption.h"
#include "uniPelorin.h"
#include "uniStart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

namespace {

const std::string Accepted = "<r><isAuthenticated>true</isAuthenticated><point>120</point></r>";

// What the program sets up first, as its main() does: a stop signal becomes a request to
// close, and the request closes the open dialogs.
struct StopHandling
{
    OrderlyClose orderlyClose;
    ModalCloser modalCloser {&orderlyClose};
};

// The signal comes once the event loop runs again (inside a dialog, or inside a request's
// wait), the way a stop reaches a member's program.
void raiseSoon(int signalNumber = SIGTERM, int afterMs = 200)
{
    QTimer::singleShot(afterMs, [signalNumber] { ::raise(signalNumber); });
}

} // namespace

// A real stop signal at the session's end while the client waits for the member or for
// the account server: nobody is there to answer, so each dialog closes as cancelled, a
// request ends at once, and the start-up or the window ends writing what the member has.
// (The real program, stopped from outside, is tried in TestClientFromOutside.)
class TestStartUpStopped : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopWhileTheWizardIsOpen_data();
    void stopWhileTheWizardIsOpen();
    void stopWhileTheLogInWaits_data();
    void stopWhileTheLogInWaits();
    void stopWhileTheAccountDialogsAreOpen_data();
    void stopWhileTheAccountDialogsAreOpen();
    void messageTakesItsDefault_data();
    void messageTakesItsDefault();
    void saveDialogIsCancelled();

private:
    QSettings *stored();

    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<ClientFixture> m_fixture;
    std::unique_ptr<QSettings> m_stored;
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
    m_stored.reset();
    m_fixture.reset();
}

QSettings *TestStartUpStopped::stored()
{
    m_stored = std::make_unique<QSettings>(m_sandbox->settingsFile(), QSettings::IniFormat);
    m_stored->beginGroup(QStringLiteral("frmPelorin"));
    return m_stored.get();
}

void TestStartUpStopped::stopWhileTheWizardIsOpen_data()
{
    QTest::addColumn<bool>("signingIn"); // the sign-in's request is out when the stop comes
    QTest::newRow("on its first page") << false;
    QTest::newRow("while it signs in") << true;
}

// The wizard closes as cancelled, a sign-in under way ends at once, and the program ends
// as without an account, having stored nothing and told nothing.
void TestStartUpStopped::stopWhileTheWizardIsOpen()
{
    QFETCH(bool, signingIn);
    m_fixture->answerAccount(200, Accepted);
    m_fixture->holdAccountReplies(std::chrono::seconds(60));
    StopHandling stop;
    TfrmPelorin form;
    form.setCloseAsked([&stop] { return stop.orderlyClose.isRequested(); });
    bool closedByTheStop = false;
    qint64 stoppedAfter = -1;
    withModal<TfrmStart>(this, [&](TfrmStart *wizard) {
        QElapsedTimer clock;
        if (signingIn) {
            wizard->components().rad1_yes->setChecked(true);
            wizard->btnNextClick(wizard->components().btnNext);
            wizard->components().txtMail->setText(QStringLiteral("u@x.jp"));
            wizard->components().txtPass->setText(QStringLiteral("1234"));
            raiseSoon(SIGTERM, 300);
            clock.start();
            wizard->btnNextClick(wizard->components().btnNext); // waits for the held reply
            stoppedAfter = clock.elapsed();
        } else {
            ::raise(SIGTERM);
        }
        // Closed by the stop itself, not by the member nor by this test.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->isVisible(), 2000);
        closedByTheStop = true;
    });
    QVERIFY(!form.FormCreate());
    QVERIFY(closedByTheStop);
    if (signingIn) {
        qInfo() << "the sign-in's wait ended" << stoppedAfter << "ms after it began, the stop came at 300 ms";
        QVERIFY2(stoppedAfter < 10000, "the sign-in's wait did not end on the stop");
        QCOMPARE(m_fixture->accountRequests().size(), 1);
    } else {
        QVERIFY(m_fixture->accountRequests().isEmpty());
    }
    QVERIFY(m_fixture->messages.isEmpty());
    QVERIFY(!QFile::exists(m_sandbox->settingsFile()));
    m_fixture->releaseAccountReplies();
}

void TestStartUpStopped::stopWhileTheLogInWaits_data()
{
    QTest::addColumn<bool>("sentAhead"); // as the program's start sends it, on a thread
    QTest::newRow("sent by the window") << false;
    QTest::newRow("sent ahead at the start") << true;
}

// The account server takes its time (a minute here): the stop ends the wait at once, no
// message tells of a request that the closing itself ended, and the account is written.
void TestStartUpStopped::stopWhileTheLogInWaits()
{
    QFETCH(bool, sentAhead);
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString("gUserName", QStringLiteral("u@x.jp"));
        store.writeString("gPass", QStringLiteral("pw"));
        QVERIFY(store.commit());
    }
    m_fixture->answerAccount(200, Accepted);
    m_fixture->holdAccountReplies(std::chrono::seconds(60));
    StopHandling stop;
    TfrmPelorin form;
    form.setCloseAsked([&stop] { return stop.orderlyClose.isRequested(); });
    if (sentAhead)
        form.setStartedLogIn(
            std::make_unique<AccountProtocol::StartedLogIn>(QStringLiteral("u@x.jp"), QStringLiteral("pw")));
    raiseSoon(SIGTERM, 500);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(form.FormCreate());
    const qint64 waited = clock.elapsed();
    qInfo() << "the start-up ended" << waited << "ms after it began, the stop came at 500 ms";
    QVERIFY2(waited < 10000, "the log-in's wait did not end on the stop");
    QTRY_COMPARE(m_fixture->accountRequests().size(), 1);
    QVERIFY(m_fixture->messages.isEmpty());
    QVERIFY(!form.authenticated());
    QVERIFY(form.components().sta1->text().isEmpty());
    QVERIFY(form.close());
    QCOMPARE(stored()->value(QStringLiteral("gUserName")).toString(), QStringLiteral("u@x.jp"));
    QCOMPARE(stored()->value(QStringLiteral("gPass")).toString(), QStringLiteral("pw"));
    // An answer after the close goes to nobody: no message, no page.
    m_fixture->releaseAccountReplies();
    QTest::qWait(500);
    QVERIFY(m_fixture->messages.isEmpty());
    QVERIFY(!form.authenticated());
    QCOMPARE(m_fixture->pages(), QStringList());
}

void TestStartUpStopped::stopWhileTheAccountDialogsAreOpen_data()
{
    QTest::addColumn<bool>("passwordChanged"); // the server took a new password first
    QTest::newRow("password change open over the settings") << false;
    QTest::newRow("settings open after the server took a new password") << true;
}

// The main window is up with the settings dialog open: the stop closes the dialogs as
// cancelled, keeps the password the server has taken (the old one no longer logs in),
// and the window closes, writing it.
void TestStartUpStopped::stopWhileTheAccountDialogsAreOpen()
{
    QFETCH(bool, passwordChanged);
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString("gUserName", QStringLiteral("u@x.jp"));
        store.writeString("gPass", QStringLiteral("1111"));
        QVERIFY(store.commit());
    }
    m_fixture->answerAccount(200, Accepted);
    m_fixture->answerScript("change_pass", 200, "パスワードを変更いたしました");
    StopHandling stop;
    TfrmPelorin form;
    form.setCloseAsked([&stop] { return stop.orderlyClose.isRequested(); });
    QVERIFY(form.FormCreate());
    form.show();
    bool closedByTheStop = false;
    stop.orderlyClose.deliverTo(
        &form, [&form] { form.close(); },
        [] {
            return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr
                || HttpClient::requestInProgress();
        });

    withModal<TfrmOption>(this, [&](TfrmOption *settings) {
        if (passwordChanged) {
            withModal<TfrmChangePass>(this, [&](TfrmChangePass *change) {
                change->components().txtPass2->setText(QStringLiteral("2222"));
                change->btnChangeClick();
            });
            settings->btnChangePassClick();
            QCOMPARE(settings->components().txt2->text(), QStringLiteral("2222"));
            ::raise(SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), 2000);
            closedByTheStop = true;
            return;
        }
        withModal<TfrmChangePass>(this, [&](TfrmChangePass *change) {
            change->components().txtPass2->setText(QStringLiteral("2222"));
            ::raise(SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!change->isVisible(), 2000);
            closedByTheStop = true;
        });
        settings->btnChangePassClick();
        QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), 2000);
    });
    // The member opens the settings from the program's own loop, as from the toolbar;
    // back in that loop, the close follows.
    QEventLoop programLoop;
    QTimer::singleShot(0, &form, [&form] { form.btnOptionClick(); });
    QTimer watch;
    connect(&watch, &QTimer::timeout, &programLoop, [&] {
        if (closedByTheStop && !form.isVisible())
            programLoop.quit();
    });
    watch.start(20);
    QTimer::singleShot(20000, &programLoop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    programLoop.exec();
    QVERIFY(closedByTheStop);
    QVERIFY2(!form.isVisible(), "the window did not close");
    QCOMPARE(stored()->value(QStringLiteral("gPass")).toString(),
             passwordChanged ? QStringLiteral("2222") : QStringLiteral("1111"));
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestStartUpStopped::messageTakesItsDefault_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("OK") << int(MessageDialog::Buttons::Ok) << int(MessageDialog::Result::Ok);
    QTest::newRow("yes by default") << int(MessageDialog::Buttons::YesNo) << int(MessageDialog::Result::Yes);
    QTest::newRow("no by default") << int(MessageDialog::Buttons::YesNo) << int(MessageDialog::Result::No);
}

// The real message, on screen when the stop comes: answered as Return would answer it,
// and none shows once the program is closing.
void TestStartUpStopped::messageTakesItsDefault()
{
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    MessageDialog::setHandlerForTesting({});
    StopHandling stop;
    bool shown = false;
    QTimer::singleShot(100, this, [&] {
        shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        ::raise(SIGTERM);
    });
    bool leftOpen = false;
    QTimer::singleShot(5000, this, [&leftOpen] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            leftOpen = true;
            box->reject(); // failed below, without hanging here
        }
    });
    const auto answer
        = MessageDialog::show(nullptr, MessageDialog::Type::Confirmation, QStringLiteral("保存しますか？"),
                              MessageDialog::Buttons(buttons), MessageDialog::Result(defaultButton));
    QVERIFY(shown);
    QVERIFY(stop.orderlyClose.isRequested());
    QVERIFY2(!leftOpen, "the message waited for an answer");
    QCOMPARE(int(answer), defaultButton);
    // Later messages are not shown at all.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(int(MessageDialog::show(nullptr, MessageDialog::Type::Error, QStringLiteral("x"),
                                     MessageDialog::Buttons(buttons), MessageDialog::Result(defaultButton))),
             defaultButton);
    QVERIFY(clock.elapsed() < 1000);
}

// The save dialog of a download, open when the stop comes: cancelled.
void TestStartUpStopped::saveDialogIsCancelled()
{
    StopHandling stop;
    bool shown = false;
    QTimer::singleShot(300, this, [&] {
        shown = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr;
        ::raise(SIGTERM);
    });
    bool leftOpen = false;
    QTimer::singleShot(5000, this, [&leftOpen] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            leftOpen = true;
            dialog->reject(); // failed below, without hanging here
        }
    });
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QStringLiteral("名前を付けて保存"),
                                                        m_sandbox->path() + QStringLiteral("/a.txt"), QString(),
                                                        nullptr, QFileDialog::DontUseNativeDialog);
    QVERIFY(shown);
    QVERIFY2(!leftOpen, "the save dialog waited for an answer");
    QCOMPARE(chosen, QString());
}

QTEST_MAIN(TestStartUpStopped)
#include "TestStartUpStopped.moc"
