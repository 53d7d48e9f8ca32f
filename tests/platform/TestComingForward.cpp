/*
 * Checks that TfrmPelorin::bringForward restores the window state it had before being minimized.
 * Each data row pairs a state set beforehand with the state expected afterwards. The test shows a
 * window, sets that state, calls bringForward, then compares the result and waits for the window
 * to become active. The sandbox is made once in initTestCase and kept for the whole run.
 */
#include "UserSandbox.h"
#include "uniPelorin.h"

#include <QApplication>
#include <QTest>

// The main window brought forward at a later start's request comes back as it was
// before it was minimized, not at its normal size.
class TestComingForward : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restoresTheStateItHad_data();
    void restoresTheStateItHad();

private:
    std::unique_ptr<UserSandbox> m_sandbox;
};

void TestComingForward::initTestCase()
{
    m_sandbox = std::make_unique<UserSandbox>();
}

void TestComingForward::restoresTheStateItHad_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("minimized") << int(Qt::WindowMinimized) << int(Qt::WindowNoState);
    // Both flags set: bringForward clears only Minimized, so Maximized comes back.
    QTest::newRow("minimized when maximized")
        << int(Qt::WindowMinimized | Qt::WindowMaximized) << int(Qt::WindowMaximized);
    QTest::newRow("minimized when full screen")
        << int(Qt::WindowMinimized | Qt::WindowFullScreen) << int(Qt::WindowFullScreen);
    QTest::newRow("maximized, under other windows") << int(Qt::WindowMaximized) << int(Qt::WindowMaximized);
    QTest::newRow("normal, under other windows") << int(Qt::WindowNoState) << int(Qt::WindowNoState);
}

void TestComingForward::restoresTheStateItHad()
{
    QFETCH(int, before);
    QFETCH(int, after);
    TfrmPelorin window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowStates(before));
    window.bringForward();
    // WindowActive is masked out so the comparison sees only the size state; activation is checked
    // next.
    QCOMPARE(int(window.windowState() & ~Qt::WindowActive), after);
    QVERIFY(window.isVisible());
    // QTRY polls, since activation can arrive after bringForward returns.
    QTRY_VERIFY(window.isActiveWindow());
}

QTEST_MAIN(TestComingForward)
#include "TestComingForward.moc"
