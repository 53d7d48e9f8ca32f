/*
 * Table-driven check of Platform::chooseDisplayPlatform. Each row sets or unsets QT_QPA_PLATFORM,
 * WAYLAND_DISPLAY, XDG_SESSION_TYPE and DISPLAY, calls the function, then checks whether
 * QT_QPA_PLATFORM is left set and to what value. The rows expect xcb whenever a Wayland sign meets
 * a non-empty DISPLAY, a non-empty user choice to stand, and nothing set otherwise.
 */
#include "platform/Platform.h"

#include <QTest>

// Which display platform the programs ask Qt for, from what the session tells them.
class TestDisplayPlatform : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
};

namespace {

// A null array unsets the variable, while an empty non-null one sets it to the empty string. The
// "empty X display" and "an empty choice" rows depend on that difference.
void setOrUnset(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

void TestDisplayPlatform::choice_data()
{
    QTest::addColumn<QByteArray>("userChoice"); // QT_QPA_PLATFORM before
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM after; null: unset, Qt chooses

    // A default-constructed QByteArray is null and stands for a variable that is unset.
    const QByteArray none;
    QTest::newRow("X session") << none << none << QByteArray("x11") << QByteArray(":0") << none;
    QTest::newRow("Wayland with XWayland")
        << none << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("Wayland socket, no session type")
        << none << QByteArray("wayland-1") << none << QByteArray(":1") << QByteArray("xcb");
    QTest::newRow("Wayland session type, no socket named")
        << none << none << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    // An empty DISPLAY counts as no X server: unlike the row above with ":0", the expected result
    // is unset.
    QTest::newRow("Wayland session type, empty X display")
        << none << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray("") << none;
    QTest::newRow("Wayland without XWayland")
        << none << QByteArray("wayland-0") << QByteArray("wayland") << none << none;
    QTest::newRow("the user's Wayland stands") << QByteArray("wayland") << QByteArray("wayland-0")
                                               << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland");
    QTest::newRow("the user's choice stands in X")
        << QByteArray("offscreen") << none << QByteArray("x11") << QByteArray(":0") << QByteArray("offscreen");
    // An empty QT_QPA_PLATFORM is expected to be overwritten with xcb, just as if it were unset.
    QTest::newRow("an empty choice is none")
        << QByteArray("") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("no display at all") << none << none << none << none << none;
}

void TestDisplayPlatform::choice()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, platform);
    setOrUnset("QT_QPA_PLATFORM", userChoice);
    setOrUnset("WAYLAND_DISPLAY", waylandDisplay);
    setOrUnset("XDG_SESSION_TYPE", sessionType);
    setOrUnset("DISPLAY", display);

    Platform::chooseDisplayPlatform();

    // Set-ness is compared first, so a null expected platform requires the variable to be absent,
    // not merely empty.
    QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !platform.isNull());
    if (!platform.isNull())
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
}

// QTEST_APPLESS_MAIN runs the rows with no application object.
QTEST_APPLESS_MAIN(TestDisplayPlatform)
#include "TestDisplayPlatform.moc"
