#include "AlertWindow.h"
#include "PrivateCompositor.h"
#include "SkinFrame.h"
#include "SplashScreen.h"
#include "platform/DisplayPlatform.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <memory>

// The windows that place, fade or drag themselves, as a native Wayland client on a
// compositor of the test's own: the splash and the alert show and hide at once, nothing
// asks for an opacity the display cannot give, and drags are left to the compositor.
class TestWaylandWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void splashShowsAndHidesAtOnce();
    void alertShowsAndHidesAtOnce_data();
    void alertShowsAndHidesAtOnce();
    void dragsAreLeftToTheCompositor_data();
    void dragsAreLeftToTheCompositor();
};

namespace {

const QString Message = QStringLiteral("<b>\u3000FalvanePelorin</b><br><br>\u30002011/07/22 "
                                       "最新のデータに更新されました。<br><br>\u3000<a href=\"#\">"
                                       "FalvanePelorinクエンベルキットを起動</a>");

QPixmap picture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkGreen);
    return pixmap;
}

} // namespace

void TestWaylandWindows::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY(!Platform::canPlaceWindows());
    QVERIFY(!Platform::canFadeWindows());
}

void TestWaylandWindows::init()
{
    // Degrading means without complaint: Qt warns, for one, when asked for an opacity
    // that the display cannot give.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void TestWaylandWindows::splashShowsAndHidesAtOnce()
{
    SplashScreen splash;
    splash.setVersionText(QStringLiteral("Version 1.1.0.9"));
    QSignalSpy closed(&splash, &SplashScreen::closed);
    QSignalSpy clicked(&splash, &SplashScreen::clicked);

    splash.showSplash();
    QVERIFY(splash.isShowing());
    QCOMPARE(splash.fadeLevel(), 255);
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    splash.showSplash(); // already there: nothing
    QCOMPARE(splash.fadeLevel(), 255);

    // Gone at once, closed told at once: what waits for it goes on without a fade.
    splash.hideSplash();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.isShowing());
    splash.hideSplash();
    QCOMPARE(closed.size(), 1);

    // Shown again (the version window), it still reports a click; and when it closes
    // because the window it waits for shows, it goes at once too.
    QWidget mainWindow;
    mainWindow.resize(300, 200);
    splash.closeWhenShown(&mainWindow);
    splash.showSplash();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QTest::mouseClick(&splash, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    mainWindow.show();
    QCOMPARE(closed.size(), 2);
    QVERIFY(!splash.isVisible());
    QCOMPARE(splash.windowOpacity(), 1.0); // never asked for another
}

void TestWaylandWindows::alertShowsAndHidesAtOnce_data()
{
    QTest::addColumn<bool>("autoHide");
    QTest::newRow("closes itself") << true;
    QTest::newRow("stays until closed") << false;
}

void TestWaylandWindows::alertShowsAndHidesAtOnce()
{
    QFETCH(bool, autoHide);
    AlertWindow alert;
    alert.setImages({picture()});
    alert.setAutoHide(autoHide);
    alert.setDisplayTime(600);
    alert.addMessage(Message);
    QList<AlertWindow::State> states;
    connect(&alert, &AlertWindow::stateChanged, this, [&](AlertWindow::State state) { states << state; });

    alert.showAlert();
    QCOMPARE(alert.state(), AlertWindow::State::Shown);
    QVERIFY(alert.isVisible());
    QVERIFY(!alert.isFading());
    QCOMPARE(alert.alpha(), alert.alphaEnd());
    QVERIFY(QTest::qWaitForWindowExposed(&alert));
    QCOMPARE(alert.isCountingDown(), autoHide);

    // New text while it is there: in place, with its full time again.
    alert.clearMessages();
    alert.addMessage(QString(Message).replace(QStringLiteral("2011/07/22"), QStringLiteral("2011/07/23")));
    alert.showAlert();
    QVERIFY(alert.messageText().contains(QStringLiteral("2011/07/23")));
    QCOMPARE(alert.state(), AlertWindow::State::Shown);

    if (autoHide) {
        // Its time up, it goes without fading.
        QTRY_COMPARE_WITH_TIMEOUT(alert.state(), AlertWindow::State::Hidden, 5000);
    } else {
        QVERIFY(!alert.isCountingDown()); // nothing will take it away
        alert.closeAlert();
    }
    QCOMPARE(states, (QList<AlertWindow::State> {AlertWindow::State::Shown, AlertWindow::State::Hidden}));
    QVERIFY(!alert.isVisible());
    QCOMPARE(alert.windowOpacity(), 1.0);
}

void TestWaylandWindows::dragsAreLeftToTheCompositor_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("skinned frame by its caption") << QStringLiteral("frame");
    QTest::newRow("alert by its strip") << QStringLiteral("alert");
}

// The drag that on X moves (and snaps) the window by hand is handed to the compositor
// here: the program itself moves nothing, and an alert dragged leaves no place of its
// own for the next one.
void TestWaylandWindows::dragsAreLeftToTheCompositor()
{
    QFETCH(QString, window);
    std::unique_ptr<QWidget> top;
    QWidget *handle = nullptr;
    QPoint grip;
    if (window == QLatin1String("frame")) {
        top = std::make_unique<QWidget>();
        top->setWindowTitle(QStringLiteral("FalvanePelorin クエンベルキット"));
        SkinFrame *frame = SkinFrame::install(top.get(), new QLabel(QStringLiteral("本文")), SkinFrame::Minimize);
        top->resize(400, 300);
        handle = frame;
        grip = QPoint(120, 12);
    } else {
        auto *alert = new AlertWindow;
        alert->setImages({picture()});
        alert->setAutoHide(false);
        alert->addMessage(Message);
        top.reset(alert);
        alert->showAlert();
        handle = alert;
        grip = QPoint(60, AlertWindow::StripHeight / 2);
    }
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top.get()));
    const QPoint before = top->pos();

    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(handle, grip + QPoint(40 * step, 30 * step));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(200, 150));
    QCOMPARE(top->pos(), before);

    if (auto *alert = qobject_cast<AlertWindow *>(top.get())) {
        alert->closeAlert();
        alert->showAlert();
        QCOMPARE(alert->pos(), before);
        alert->closeAlert();
    }
}

int main(int argc, char *argv[])
{
    // The compositor first, then the choice the programs make at their start.
    PrivateCompositor compositor;
    if (!compositor.failure().isEmpty()) {
        std::printf("SKIP: no Wayland compositor for the test: %s\n", qPrintable(compositor.failure()));
        return 77;
    }
    const QString plugin
        = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFileInfo::exists(plugin)) {
        std::printf("SKIP: Qt's Wayland platform %s is not installed (Debian package qt6-wayland)\n",
                    qPrintable(plugin));
        return 77;
    }
    Platform::chooseDisplayPlatform();
    QApplication app(argc, argv);
    TestWaylandWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestWaylandWindows.moc"
