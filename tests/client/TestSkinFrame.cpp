#include "SkinFrame.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <memory>

// The client's own frame moved by its caption, on an X server without a window manager:
// the window follows the pointer by hand and snaps to the work area's edges within 10
// pixels; a maximized window stays where it is, and only the left button drags.
class TestSkinFrame : public QObject
{
    Q_OBJECT

private slots:
    void dragByTheCaption_data();
    void dragByTheCaption();
};

namespace {

constexpr QSize WindowSize(400, 300);

} // namespace

void TestSkinFrame::dragByTheCaption_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QPoint>("dragTo"); // where the pointer would put the top-left corner
    QTest::addColumn<QPoint>("expected"); // where it is then (none: where it was)

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint anywhere = area.topLeft() + QPoint(120, 40);
    const QPoint bottomRight(area.right() - WindowSize.width() + 1, area.bottom() - WindowSize.height() + 1);
    QTest::newRow("anywhere") << Qt::LeftButton << false << anywhere << anywhere;
    QTest::newRow("7 pixels below the top edge")
        << Qt::LeftButton << false << area.topLeft() + QPoint(200, 7) << area.topLeft() + QPoint(200, 0);
    QTest::newRow("10 pixels right of the left edge")
        << Qt::LeftButton << false << area.topLeft() + QPoint(10, 90) << area.topLeft() + QPoint(0, 90);
    QTest::newRow("11 pixels right of the left edge")
        << Qt::LeftButton << false << area.topLeft() + QPoint(11, 90) << area.topLeft() + QPoint(11, 90);
    QTest::newRow("near the bottom-right corner")
        << Qt::LeftButton << false << bottomRight - QPoint(8, 5) << bottomRight;
    QTest::newRow("maximized") << Qt::LeftButton << true << anywhere << QPoint();
    QTest::newRow("right button") << Qt::RightButton << false << anywhere << QPoint();
}

void TestSkinFrame::dragByTheCaption()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, maximized);
    QFETCH(QPoint, dragTo);
    QFETCH(QPoint, expected);

    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("FalvanePelorin クエンベルキット"));
    SkinFrame *caption = SkinFrame::install(window.get(), new QLabel(QStringLiteral("本文")),
                                            SkinFrame::Minimize | SkinFrame::Maximize);
    window->resize(WindowSize);
    window->move(300, 250);
    if (maximized)
        window->showMaximized();
    else
        window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->isMaximized() == maximized);
    const QPoint before = window->pos();
    if (expected.isNull())
        expected = before;
    else
        QCOMPARE(window->frameGeometry().size(), WindowSize); // the snapping rows count on it

    // Straight to the frame, with the pointer's place on the screen given: the window
    // moves under the pointer as it goes, and no window manager stands in between.
    const QPoint grip(120, 12);
    const QPointF pressedAt = caption->mapToGlobal(QPointF(grip));
    const QPointF movedTo = pressedAt + QPointF(dragTo - before);
    QMouseEvent press(QEvent::MouseButtonPress, grip, pressedAt, button, button, {});
    QCoreApplication::sendEvent(caption, &press);
    QMouseEvent move(QEvent::MouseMove, grip, movedTo, Qt::NoButton, button, {});
    QCoreApplication::sendEvent(caption, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, grip, movedTo, button, {}, {});
    QCoreApplication::sendEvent(caption, &release);
    QCOMPARE(window->pos(), expected);

    // Released, the frame no longer follows the pointer.
    QMouseEvent after(QEvent::MouseMove, grip, movedTo + QPointF(30, 30), Qt::NoButton, {}, {});
    QCoreApplication::sendEvent(caption, &after);
    QCOMPARE(window->pos(), expected);
}

QTEST_MAIN(TestSkinFrame)
#include "TestSkinFrame.moc"
