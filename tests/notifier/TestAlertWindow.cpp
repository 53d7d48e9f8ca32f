/*
 * Tests the notifier's alert window on its own, on a private X display that main creates before
 * QApplication. Each test gets a fresh alert from init with one 32×32 picture and the sample
 * message, and cleanup destroys it and puts back a default application palette. The tests drive it
 * through showAlert, closeAlert and hand-made enter, leave and mouse events, and watch it through
 * its alphaChanged and stateChanged signals and its state, alpha and countdown accessors. Checks
 * that depend on time wait with QTRY and a timeout, so a slow machine delays a test instead of
 * failing it.
 */
#include "AlertLinkText.h"
#include "AlertWindow.h"
#include "PrivateDisplay.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

// The alert on its own: its fades, countdown, hover, replacement in place, immediate
// close, placement and drag, and what it draws and tells assistive technology.
class TestAlertWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fadesInAndOut_data();
    void fadesInAndOut();
    void countdown_data();
    void countdown();
    void hoverHoldsTheAlert();
    void newTextReplacesInPlace();
    void closesAtOnce_data();
    void closesAtOnce();
    void placementAndDrag_data();
    void placementAndDrag();
    void drawsThePictureAtItsPlace();
    void linkHighlightAndClick();
    void followsLightAndDarkPalettes();
    void readableByAssistiveTechnology();
    void showsWithoutTakingTheFocus();

private:
    void showAndWaitShown();
    static void enter(QWidget *widget);
    static void leave(QWidget *widget);

    // Made again for every test by init and destroyed by cleanup, so no fade, countdown or timer
    // carries over from one test to the next.
    std::unique_ptr<AlertWindow> m_alert;
};

// Rich text with one anchor whose href is "#", which the link tests look up by that name. Its date
// is what newTextReplacesInPlace swaps, and readableByAssistiveTechnology expects it back with the
// tags dropped and each <br> as a newline.
const QString Message = QStringLiteral("<b>\u3000FalvanePelorin</b><br><br>\u30002011/07/22 "
                                       "最新のデータに更新されました。<br><br>\u3000<a href=\"#\">"
                                       "FalvanePelorinクエンベルキットを起動</a>");

void TestAlertWindow::init()
{
    // Tests that never call setAlpha or setFade rely on the alert's defaults, which the checks
    // below expect to end at 220 and to rise by 2.
    m_alert = std::make_unique<AlertWindow>();
    m_alert->setImages({QPixmap(32, 32)});
    m_alert->addMessage(Message);
}

void TestAlertWindow::cleanup()
{
    m_alert.reset();
    // A palette set by followsLightAndDarkPalettes would otherwise reach every later test.
    QApplication::setPalette(QPalette());
}

// Sends the enter event straight to the widget instead of moving the real pointer, so hover does
// not depend on where the display's pointer is; (10, 30) lies inside the alert.
void TestAlertWindow::enter(QWidget *widget)
{
    const QPointF local(10, 30);
    QEnterEvent event(local, local, widget->mapToGlobal(local));
    QCoreApplication::sendEvent(widget, &event);
}

void TestAlertWindow::leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// Returns only after the fade-in has ended, so the test starts with the alert at rest in Shown.
void TestAlertWindow::showAndWaitShown()
{
    m_alert->showAlert();
    QTRY_COMPARE_WITH_TIMEOUT(m_alert->state(), AlertWindow::State::Shown, 5000);
}

void TestAlertWindow::fadesInAndOut_data()
{
    QTest::addColumn<int>("alphaStart");
    QTest::addColumn<int>("alphaEnd");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("fadeTime");
    // fadeIn is the expected run of alphaChanged values after the start level, ending at the end
    // level.
    QTest::addColumn<QList<int>>("fadeIn");

    // Gives 2, 4, … 220, which is 110 values: the start level 0 itself is not expected as a step.
    QList<int> notifier;
    for (int alpha = 2; alpha <= 220; alpha += 2)
        notifier << alpha;
    // In the uneven row the levels go 10 + 7 = 17 and so on up to 94; 94 + 7 would be 101, so the
    // last step is clamped to 100, giving 13 values.
    QTest::newRow("the notifier's: 0 to 220 by 2 every 10 ms") << 0 << 220 << 2 << 10 << notifier;
    // The last step stops at the end value instead of overshooting it.
    QTest::newRow("uneven step") << 10 << 100 << 7 << 5
                                 << QList<int> {17, 24, 31, 38, 45, 52, 59, 66, 73, 80, 87, 94, 100};
}

void TestAlertWindow::fadesInAndOut()
{
    QFETCH(int, alphaStart);
    QFETCH(int, alphaEnd);
    QFETCH(int, step);
    QFETCH(int, fadeTime);
    QFETCH(QList<int>, fadeIn);

    m_alert->setAlpha(alphaStart, alphaEnd);
    m_alert->setFade(step, fadeTime);
    // A short display time keeps the whole cycle well inside the 10 s wait below.
    m_alert->setDisplayTime(200);
    QList<int> levels;
    QList<qint64> times;
    QElapsedTimer clock;
    connect(m_alert.get(), &AlertWindow::alphaChanged, this, [&](int alpha) {
        levels << alpha;
        times << clock.elapsed();
    });
    QSignalSpy states(m_alert.get(), &AlertWindow::stateChanged);

    clock.start();
    m_alert->showAlert();
    QVERIFY(m_alert->isVisible());
    // showAlert switches to FadingIn at once, before any timer has fired.
    QCOMPARE(m_alert->state(), AlertWindow::State::FadingIn);
    QTRY_COMPARE_WITH_TIMEOUT(m_alert->state(), AlertWindow::State::Hidden, 10000);
    QVERIFY(!m_alert->isVisible());

    QList<int> expected = fadeIn;
    // The test expects the start level to be announced first only when it is not 0, so 10 heads
    // the uneven row's list while the notifier's list starts at 2.
    if (alphaStart != 0)
        expected.prepend(alphaStart);
    QList<int> fadeOut;
    // Falls from one step below the end while still above the start, then lands exactly on the
    // start. The uneven row gives 93, 86, … 16 and then 10; the notifier's gives 218 down to 2 and
    // then 0.
    for (int alpha = alphaEnd - step; alpha > alphaStart; alpha -= step)
        fadeOut << alpha;
    fadeOut << alphaStart;
    QCOMPARE(levels, expected + fadeOut);

    // Steps come no faster than the fade time (the timer may be late, never early).
    const int inSteps = static_cast<int>(fadeIn.size());
    // The time between the first and last fade-in steps; when the start level was prepended, the
    // first step sits at index 1 rather than 0. For the notifier's row there are 109 gaps of 10
    // ms, so the test asks for at least 1090 − 20 = 1070 ms, leaving two ticks of slack.
    const qint64 fadeInTook = times.at(expected.size() - 1) - times.at(expected.size() - inSteps);
    QVERIFY2(fadeInTook >= (inSteps - 1) * fadeTime - 2 * fadeTime, qPrintable(QString::number(fadeInTook)));
    const auto stateList = [&] {
        QList<AlertWindow::State> list;
        // Each spied emission carries the new state as its only argument.
        for (const auto &args : states)
            list << args.at(0).value<AlertWindow::State>();
        return list;
    }();
    QCOMPARE(stateList,
             (QList<AlertWindow::State> {AlertWindow::State::FadingIn, AlertWindow::State::Shown,
                                         AlertWindow::State::FadingOut, AlertWindow::State::Hidden}));
    QVERIFY(!m_alert->isFading());
    QVERIFY(!m_alert->isCountingDown());
}

void TestAlertWindow::countdown_data()
{
    QTest::addColumn<bool>("autoHide");
    QTest::newRow("auto-hide") << true;
    QTest::newRow("stays until closed") << false;
}

void TestAlertWindow::countdown()
{
    QFETCH(bool, autoHide);
    m_alert->setAutoHide(autoHide);
    // 1000 ms is ten ticks of AlertWindow::CountdownTick.
    m_alert->setDisplayTime(1000);
    QList<int> elapsed;
    QTimer sampler;
    // Samples the countdown every 20 ms, well under one tick, so each value it holds for a tick
    // gets seen.
    connect(&sampler, &QTimer::timeout, this, [&] { elapsed << m_alert->countdownElapsed(); });

    showAndWaitShown();
    sampler.start(20);
    QCOMPARE(m_alert->isCountingDown(), autoHide);
    // With auto-hide off it waits half a second past the display time and expects the alert
    // untouched: still Shown, counter at 0, alpha at the default end of 220.
    if (!autoHide) {
        QTest::qWait(1500);
        QCOMPARE(m_alert->state(), AlertWindow::State::Shown);
        QCOMPARE(m_alert->countdownElapsed(), 0);
        QCOMPARE(m_alert->alpha(), 220);
        return;
    }
    // The alert's own clock decides: it fades once it has counted the whole display
    // time, however late this test's own clock started on a busy machine.
    int countedAtFade = -1;
    // Connected only after the alert is Shown, so the first FadingOut seen is the one the
    // countdown causes.
    connect(m_alert.get(), &AlertWindow::stateChanged, this, [&](AlertWindow::State state) {
        if (state == AlertWindow::State::FadingOut && countedAtFade < 0)
            countedAtFade = m_alert->countdownElapsed();
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_alert->state(), AlertWindow::State::FadingOut, 5000);
    // Exactly the display time: the fade starts on the tick that reaches 1000, neither earlier nor
    // one tick later.
    QCOMPARE(countedAtFade, 1000);
    QVERIFY(!m_alert->isCountingDown());
    // Counted in ticks of 100 ms.
    for (const int value : elapsed)
        QCOMPARE(value % AlertWindow::CountdownTick, 0);
    // 500 is a tick halfway through; every sampled value must be a whole number of ticks.
    QVERIFY(elapsed.contains(500));
}

void TestAlertWindow::hoverHoldsTheAlert()
{
    m_alert->setDisplayTime(800);
    showAndWaitShown();
    // Hovers only once part of the time has been counted, so the hold and the later reset to zero
    // can both be seen.
    QTRY_VERIFY(m_alert->countdownElapsed() >= 300);

    enter(m_alert.get());
    // The hover brings the alert to full opacity at once and freezes the counter where it stood.
    QCOMPARE(m_alert->alpha(), AlertWindow::FullOpacity);
    QVERIFY(!m_alert->isCountingDown());
    const int held = m_alert->countdownElapsed();
    QTest::qWait(1000); // longer than the display time: it would have faded by now
    QCOMPARE(m_alert->state(), AlertWindow::State::Shown);
    QCOMPARE(m_alert->countdownElapsed(), held);

    leave(m_alert.get());
    // Leaving puts it back to the end level and counts the whole 800 ms again, so the fade-out
    // comes only after that.
    QCOMPARE(m_alert->alpha(), 220);
    QCOMPARE(m_alert->countdownElapsed(), 0); // from zero again
    QVERIFY(m_alert->isCountingDown());
    QTRY_COMPARE_WITH_TIMEOUT(m_alert->state(), AlertWindow::State::FadingOut, 3000);

    // The pointer coming back during the fade-out holds it at full opacity again.
    QTRY_VERIFY(m_alert->alpha() < 200);
    enter(m_alert.get());
    QCOMPARE(m_alert->state(), AlertWindow::State::Shown);
    QCOMPARE(m_alert->alpha(), AlertWindow::FullOpacity);
    QVERIFY(!m_alert->isFading());
    // The wait shows that no fade timer is still running to lower it again.
    QTest::qWait(300);
    QCOMPARE(m_alert->alpha(), AlertWindow::FullOpacity);
}

void TestAlertWindow::newTextReplacesInPlace()
{
    m_alert->setDisplayTime(600);
    showAndWaitShown();
    // Taken before the replacement, to prove the window neither moves nor resizes.
    const QRect where = m_alert->geometry();
    QTRY_VERIFY(m_alert->countdownElapsed() >= 200);

    // Shown: the text changes, the window stays as it is and its time starts again.
    QSignalSpy states(m_alert.get(), &AlertWindow::stateChanged);
    m_alert->clearMessages();
    m_alert->addMessage(QString(Message).replace(QStringLiteral("2011/07/22"), QStringLiteral("2011/07/23")));
    m_alert->showAlert();
    QVERIFY(m_alert->messageText().contains(QStringLiteral("2011/07/23")));
    QVERIFY(!m_alert->messageText().contains(QStringLiteral("2011/07/22")));
    QCOMPARE(m_alert->state(), AlertWindow::State::Shown);
    // No stateChanged at all: the alert never leaves Shown while its text is replaced.
    QCOMPARE(states.size(), 0);
    QCOMPARE(m_alert->alpha(), 220);
    QCOMPARE(m_alert->countdownElapsed(), 0);
    QCOMPARE(m_alert->geometry(), where);

    // Fading out: it fades in again from where it was, not from transparent.
    QTRY_COMPARE_WITH_TIMEOUT(m_alert->state(), AlertWindow::State::FadingOut, 3000);
    QTRY_VERIFY(m_alert->alpha() <= 180);
    QList<int> levels;
    connect(m_alert.get(), &AlertWindow::alphaChanged, this, [&](int alpha) { levels << alpha; });
    // With the default step of 2, the first level after showAlert must be 2 above the level the
    // fade had reached.
    const int from = m_alert->alpha();
    m_alert->showAlert();
    QCOMPARE(m_alert->state(), AlertWindow::State::FadingIn);
    QTRY_COMPARE_WITH_TIMEOUT(m_alert->state(), AlertWindow::State::Shown, 3000);
    QVERIFY(!levels.isEmpty());
    QCOMPARE(levels.first(), from + 2);
    QCOMPARE(levels.last(), 220);
    QVERIFY(m_alert->isVisible());
}

void TestAlertWindow::closesAtOnce_data()
{
    QTest::addColumn<AlertWindow::State>("during");
    QTest::addColumn<QString>("how");
    QTest::newRow("fading in") << AlertWindow::State::FadingIn << QStringLiteral("closeAlert");
    QTest::newRow("shown") << AlertWindow::State::Shown << QStringLiteral("closeAlert");
    QTest::newRow("fading out") << AlertWindow::State::FadingOut << QStringLiteral("closeAlert");
    QTest::newRow("close button") << AlertWindow::State::Shown << QStringLiteral("button");
    // Closed as a window: by its frame, Alt+F4 or the compositor, not by its own button.
    QTest::newRow("closed as a window, fading in") << AlertWindow::State::FadingIn << QStringLiteral("close");
    QTest::newRow("closed as a window, shown") << AlertWindow::State::Shown << QStringLiteral("close");
    QTest::newRow("a close request to its window, as the window manager sends it")
        << AlertWindow::State::Shown << QStringLiteral("request");
}

void TestAlertWindow::closesAtOnce()
{
    QFETCH(AlertWindow::State, during);
    QFETCH(QString, how);
    // A short display time makes Shown and FadingOut come quickly for the rows that wait for them.
    m_alert->setDisplayTime(100);
    m_alert->showAlert();
    // Waits for a visible alpha too, so the close has a level to drop from.
    QTRY_VERIFY_WITH_TIMEOUT(m_alert->state() == during && m_alert->alpha() > 0, 5000);

    QList<int> levels;
    connect(m_alert.get(), &AlertWindow::alphaChanged, this, [&](int alpha) { levels << alpha; });
    if (how == QLatin1String("button")) {
        // The close button is the alert's QToolButton child.
        auto *button = m_alert->findChild<QToolButton *>();
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (how == QLatin1String("close")) {
        QVERIFY(m_alert->close());
    } else if (how == QLatin1String("request")) {
        QCloseEvent request;
        // Sent to the native window rather than the widget, the way a window manager's close
        // arrives; being accepted means the alert let itself close.
        QCoreApplication::sendEvent(m_alert->windowHandle(), &request);
        QVERIFY(request.isAccepted());
    } else {
        m_alert->closeAlert();
    }
    QCOMPARE(m_alert->state(), AlertWindow::State::Hidden);
    QVERIFY(!m_alert->isVisible());
    QVERIFY(!m_alert->isFading());
    QVERIFY(!m_alert->isCountingDown());
    QTest::qWait(100);
    // After 100 ms there has been exactly one change, straight to 0: no fade or countdown timer is
    // left running.
    QCOMPARE(levels, QList<int> {0}); // straight to nothing, no fade

    // However it was closed, the next alert fades in afresh.
    m_alert->showAlert();
    QVERIFY(m_alert->isVisible());
    QCOMPARE(m_alert->state(), AlertWindow::State::FadingIn);
    QTRY_COMPARE_WITH_TIMEOUT(m_alert->state(), AlertWindow::State::Shown, 5000);
}

void TestAlertWindow::placementAndDrag_data()
{
    QTest::addColumn<int>("pressY");
    QTest::addColumn<bool>("drags");
    QTest::newRow("strip along the top") << 3 << true;
    // Rows count from 0, so StripHeight − 1 is the strip's last row and StripHeight + 4 is just
    // below it.
    QTest::newRow("last row of the strip") << AlertWindow::StripHeight - 1 << true;
    QTest::newRow("below the strip") << AlertWindow::StripHeight + 4 << false;
}

void TestAlertWindow::placementAndDrag()
{
    QFETCH(int, pressY);
    QFETCH(bool, drags);
    m_alert->setAutoHide(false);
    showAndWaitShown();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame = m_alert->frameGeometry();
    // Uses x + width rather than right(), which is one pixel less: the frame ends RightGap pixels
    // from the work area's right edge, and its bottom is flush with the bottom edge.
    QCOMPARE(frame.x() + frame.width(), area.x() + area.width() - AlertWindow::RightGap);
    QCOMPARE(frame.y() + frame.height(), area.y() + area.height());

    const QPoint start = m_alert->pos();
    const QPoint press(100, pressY);
    const QPointF global = m_alert->mapToGlobal(QPointF(press));
    const QPointF delta(-150, -120);
    // The events carry both local and global positions, and the move holds the left button down,
    // as a real drag would.
    QMouseEvent down(QEvent::MouseButtonPress, press, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_alert.get(), &down);
    QMouseEvent move(QEvent::MouseMove, press + delta, global + delta, Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_alert.get(), &move);
    QMouseEvent up(QEvent::MouseButtonRelease, press + delta, global + delta, Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(m_alert.get(), &up);
    // A press on the strip moves the window by exactly the pointer's offset of (−150, −120); a
    // press below it moves nothing.
    const QPoint expected = drags ? start + delta.toPoint() : start;
    QCOMPARE(m_alert->pos(), expected);

    // A later alert of the run appears where this one was dropped.
    m_alert->closeAlert();
    m_alert->showAlert();
    QCOMPARE(m_alert->pos(), expected);
}

void TestAlertWindow::drawsThePictureAtItsPlace()
{
    QPixmap red(32, 32);
    red.fill(Qt::red);
    m_alert->setImages({red});
    m_alert->setAutoHide(false);
    showAndWaitShown();
    const QImage image = m_alert->grab().toImage();
    const QColor redColor(Qt::red);
    // These points are the picture's corners and centre: it covers x 5–36 and y 16–47. Each
    // outside point lies one pixel past one of its edges.
    for (const QPoint inside : {QPoint(5, 16), QPoint(36, 47), QPoint(20, 30)})
        QCOMPARE(image.pixelColor(inside), redColor);
    for (const QPoint outside : {QPoint(4, 16), QPoint(5, 15), QPoint(37, 47), QPoint(36, 48)})
        QVERIFY2(image.pixelColor(outside) != redColor,
                 qPrintable(QStringLiteral("%1,%2").arg(outside.x()).arg(outside.y())));

    // Sized to the message: all of it fits beside the picture and below the strip.
    auto *text = m_alert->findChild<AlertText *>();
    QVERIFY(text);
    QVERIFY(text->geometry().left() >= AlertWindow::PicturePosition.x() + AlertWindow::PictureSide);
    QVERIFY(m_alert->rect().contains(text->geometry()));
    // The text widget takes exactly the size its content needs, beside the picture and inside the
    // window.
    QCOMPARE(text->size(), text->fittedSize());
    QVERIFY(m_alert->height() >= AlertWindow::PicturePosition.y() + AlertWindow::PictureSide);
}

void TestAlertWindow::linkHighlightAndClick()
{
    m_alert->setAutoHide(false);
    showAndWaitShown();
    auto *text = m_alert->findChild<AlertText *>();
    QVERIFY(text);
    // "#" is the href of the message's only link.
    const QRect link = text->anchorRect(QStringLiteral("#"));
    QVERIFY(!link.isEmpty());
    const QColor normal = text->anchorColor(QStringLiteral("#"));

    QTest::mouseMove(text, link.center());
    QTRY_COMPARE(text->hoveredAnchor(), QStringLiteral("#"));
    QVERIFY(text->anchorColor(QStringLiteral("#")) != normal);
    // While hovered the link takes the palette's Highlight colour, and it gets its normal colour
    // back once the pointer moves off it.
    QCOMPARE(text->anchorColor(QStringLiteral("#")), QGuiApplication::palette().color(QPalette::Highlight));
    QTest::mouseMove(text, QPoint(1, 1));
    QTRY_COMPARE(text->hoveredAnchor(), QString());
    QCOMPARE(text->anchorColor(QStringLiteral("#")), normal);

    QSignalSpy clicks(m_alert.get(), &AlertWindow::anchorClick);
    // A click off the link, at (1, 1), emits nothing; a click on it emits anchorClick with the
    // href.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(clicks.size(), 0);
    QTest::mouseClick(text, Qt::LeftButton, {}, link.center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("#"));
}

void TestAlertWindow::followsLightAndDarkPalettes()
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::Light, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    // A dark blue link, which the dark background would hide unless the alert lightens it.
    dark.setColor(QPalette::Link, QColor(0x00, 0x00, 0xa0));

    QApplication::setPalette(light);
    m_alert->setAutoHide(false);
    showAndWaitShown();
    QVERIFY(m_alert->backgroundColor().lightness() > 200);
    auto *text = m_alert->findChild<AlertText *>();
    // The text under the light scheme, kept so the dark rendering can be compared with it.
    const QImage lightImage = text->grab().toImage();

    // Looked at again on every show: the next alert takes the dark scheme.
    m_alert->closeAlert();
    QApplication::setPalette(dark);
    m_alert->showAlert();
    QVERIFY(m_alert->backgroundColor().lightness() < 80);
    // A dark link colour would vanish on the dark background: it is lightened.
    QVERIFY(text->anchorColor(QStringLiteral("#")).lightness() >= 128);
    QVERIFY(text->grab().toImage() != lightImage);
}

void TestAlertWindow::readableByAssistiveTechnology()
{
    showAndWaitShown();
    auto *text = m_alert->findChild<AlertText *>();
    QAccessibleInterface *message = QAccessible::queryAccessibleInterface(text);
    QVERIFY(message);
    QCOMPARE(message->role(), QAccessible::StaticText);
    // The accessible name is the message as plain text: tags dropped and each <br> turned into a
    // newline.
    QCOMPARE(message->text(QAccessible::Name),
             QStringLiteral("\u3000FalvanePelorin\n\n\u30002011/07/22 最新のデータに更新されました。\n\n"
                            "\u3000FalvanePelorinクエンベルキットを起動"));
    QAccessibleInterface *close = QAccessible::queryAccessibleInterface(m_alert->findChild<QToolButton *>());
    QVERIFY(close);
    QCOMPARE(close->role(), QAccessible::Button);
    // The close button is announced by its Japanese accessible name, not as an unnamed button.
    QCOMPARE(close->text(QAccessible::Name), QStringLiteral("閉じる"));
}

// Without a window manager nothing steals the focus anyway, so what is checked here is
// what a window manager goes by: the hints and the show-without-activating attribute.
void TestAlertWindow::showsWithoutTakingTheFocus()
{
    showAndWaitShown();
    QVERIFY(m_alert->testAttribute(Qt::WA_ShowWithoutActivating));
    const Qt::WindowFlags flags = m_alert->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QCOMPARE(m_alert->windowType(), Qt::Tool); // no taskbar button
    // The native window carries the same flags as the widget, so the hints reach what a window
    // manager reads.
    QCOMPARE(m_alert->windowHandle()->flags(), flags);
    QCOMPARE(QApplication::focusWidget(), nullptr);
}

int main(int argc, char *argv[])
{
    // A real X server: opacity, stacking and focus are the window system's business.
    PrivateDisplay display;
    QApplication app(argc, argv);
    TestAlertWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestAlertWindow.moc"
