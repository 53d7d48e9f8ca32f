/*
 * Runs the right-click filter against real X input and checks what reaches the page and how many
 * menus open. Each test builds a frameless window with a Recorder strip at its left and the web
 * view filling the rest, loads the test page, then sends clicks and keys through xdotool.
 * waitForInputHandled acts as a barrier. Its left clicks go through the same X queue as the
 * earlier right clicks, so once the page reports them, everything sent before has been handled.
 * rightClickOnPage compares a BrowserView with a plain QWebEngineView, each wrapped in
 * MenuCounting.
 */
#include "BrowserView.h"
#include "RightClickHelpers.h"
#include "TestPages.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>

// The right-click filter under real X input: xdotool moves the X server's pointer and
// presses its buttons and keys, so every event takes the way a user's click takes,
// including the menu request Qt derives from a right press. Runs in its own X server.
namespace {

bool xdotool(const QStringList &arguments)
{
    // Runs the tool and waits for it to finish. Only exit code 0 counts as success;
    // QProcess::execute gives -2 when it cannot start the tool and -1 when the tool crashes.
    return QProcess::execute(QStringLiteral(XDOTOOL), arguments) == 0;
}

// Clicks a button (1 left, 3 right) count times at a point of a widget.
bool clickAt(QWidget *widget, QPoint point, int button, int count = 1)
{
    // xdotool works in screen coordinates, so the widget-local point is mapped to the global one
    // first.
    const QPoint global = widget->mapToGlobal(point);
    // --sync waits for the pointer to arrive before clicking, and --delay spaces the repeated
    // clicks 60 ms apart, so a count of 2 makes the rows' double click.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(count), QStringLiteral("--delay"), QStringLiteral("60"), QString::number(button)});
}

} // namespace

class TestRightClickX : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rightClickOnPage_data();
    void rightClickOnPage();
    void keyboardStillOpensMenu();
    void rightClickBesideThePage();

private:
    void show(QWebEngineView *view);
    void waitForInputHandled(QWebEngineView *view);

    TestPages m_pages;
    // Owns the whole window, and through Qt parenting the view and the recorder too. Each show()
    // replaces it, which destroys the previous test's widgets.
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through the layout, so it is valid only until the next show().
    Recorder *m_recorder = nullptr;
};

void TestRightClickX::initTestCase()
{
    // The clicks go to the X server, so on any other platform they would never reach this
    // application.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run through xvfb-run)");
}

void TestRightClickX::show(QWebEngineView *view)
{
    // Without a frame, the window's contents start at the geometry set below, so mapped points
    // land where intended.
    m_window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    auto *layout = new QHBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Sits left of the view with at least 100 pixels, so (20, 20) in it lies beside the page.
    m_recorder = new Recorder(Recorder::Detail::Causes);
    m_recorder->setMinimumWidth(100);
    layout->addWidget(m_recorder);
    // Reparenting hands the view to the window, which is why callers can pass a bare new.
    view->setParent(m_window.get());
    layout->addWidget(view, 1);
    m_window->setGeometry(0, 0, 800, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Keyboard input from xdotool goes to the active window, so the key tests need it.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->load(QUrl(m_pages.a("/rightclick")));
    QVERIFY(loaded.wait(20000));
    waitForInputHandled(view);
}

void TestRightClickX::waitForInputHandled(QWebEngineView *view)
{
    const auto leftClick = [view](QPoint point) { QVERIFY(clickAt(view, point, 1)); };
    QVERIFY(pressUntilSeen(view, topPoint, QStringLiteral("top"), leftClick));
    QVERIFY(pressUntilSeen(view, framePoint, QStringLiteral("frame"), leftClick));
}

void TestRightClickX::rightClickOnPage_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("filtered");
    QTest::newRow("click, filtered") << 1 << true;
    QTest::newRow("click, no filter") << 1 << false;
    QTest::newRow("double click, filtered") << 2 << true;
    QTest::newRow("double click, no filter") << 2 << false;
}

void TestRightClickX::rightClickOnPage()
{
    QFETCH(int, clicks);
    QFETCH(bool, filtered);

    int *menuCount = nullptr;
    QWebEngineView *view = nullptr;
    if (filtered) {
        auto *browser = new MenuCounting<BrowserView>;
        menuCount = &browser->menus;
        view = browser;
    } else {
        auto *plain = new MenuCounting<QWebEngineView>;
        menuCount = &plain->menus;
        view = plain;
    }
    show(view);

    QVERIFY(clickAt(view, topPoint, 3, clicks));
    QVERIFY(clickAt(view, framePoint, 3, clicks));
    // Waits until the page reports the later left clicks, proving the right clicks above were
    // already handled.
    waitForInputHandled(view);
    const QStringList events = rightButtonEvents(view->page());
    if (filtered) {
        QCOMPARE(events, QStringList());
        QCOMPARE(*menuCount, 0);
    } else {
        // Without the filter the page hears of every click and the menu opens each time.
        for (const QString &where : {QStringLiteral("top"), QStringLiteral("frame")})
            QCOMPARE(events.count(where + QStringLiteral(" contextmenu")), clicks);
        // Only a lower bound: two places times clicks, e.g. 4 menus for a double-click row.
        QVERIFY(*menuCount >= 2 * clicks);
    }
}

void TestRightClickX::keyboardStillOpensMenu()
{
    auto *view = new MenuCounting<BrowserView>;
    show(view);
    // Both keyboard menu requests must get past the filter, and each must open exactly one menu.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Menu")}));
    QTRY_COMPARE_WITH_TIMEOUT(view->menus, 1, 10000);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+F10")}));
    QTRY_COMPARE_WITH_TIMEOUT(view->menus, 2, 10000);
}

void TestRightClickX::rightClickBesideThePage()
{
    show(new MenuCounting<BrowserView>);
    // A right click outside the page must reach the widget unfiltered, as press, mouse menu
    // request and release, in that order.
    QVERIFY(clickAt(m_recorder, QPoint(20, 20), 3));
    QTRY_COMPARE(
        m_recorder->events,
        (QStringList {QStringLiteral("press right"), QStringLiteral("menu mouse"), QStringLiteral("release right")}));
}

QTEST_MAIN(TestRightClickX)
#include "TestRightClickX.moc"
