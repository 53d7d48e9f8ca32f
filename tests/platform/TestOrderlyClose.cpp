#include "platform/OrderlyClose.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>

// Real signals, raised in this process, reach the program as one request to close; the
// request waits until the program says it may close and is not busy, and is delivered
// once. (The programs themselves, stopped while their message is on screen, are tried
// in TestStopSignals.)
class TestOrderlyClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestWaitsForTheProgram();
    void requestWaitsWhileBusy_data();
    void requestWaitsWhileBusy();
    void handlerKeepsErrnoAndNeverWaits();
};

void TestOrderlyClose::initTestCase()
{
    Platform::catchStopSignals();
}

void TestOrderlyClose::requestWaitsForTheProgram()
{
    OrderlyClose orderlyClose;
    ::raise(SIGTERM); // during the start-up, before the program can close
    QTRY_VERIFY(orderlyClose.isRequested());
    int closed = 0;
    orderlyClose.deliverTo(
        this, [&] { ++closed; }, [] { return false; });
    QCOMPARE(closed, 1);
}

void TestOrderlyClose::requestWaitsWhileBusy_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestOrderlyClose::requestWaitsWhileBusy()
{
    QFETCH(int, signalNumber);
    OrderlyClose orderlyClose;
    bool busy = true; // a dialog or a request is open
    int closed = 0;
    int closedWhileBusy = -1;
    QEventLoop loop; // the program's loop: the close comes from there once it is free
    orderlyClose.deliverTo(
        this,
        [&] {
            ++closed;
            loop.quit();
        },
        [&] { return busy; });

    // Once the request has arrived (the program saw the signal), the dialog returns.
    QTimer dialog;
    connect(&dialog, &QTimer::timeout, this, [&] {
        if (!orderlyClose.isRequested())
            return;
        closedWhileBusy = closed;
        busy = false;
        dialog.stop();
    });
    dialog.start(10);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    ::raise(signalNumber);
    loop.exec();
    QCOMPARE(closedWhileBusy, 0);
    QCOMPARE(closed, 1);
}

void TestOrderlyClose::handlerKeepsErrnoAndNeverWaits()
{
    OrderlyClose orderlyClose;
    // Many signals before the program reads any: the channel to the main thread fills up
    // after a few hundred. The handler must neither wait for room nor leave its own
    // errno behind for the code it interrupted.
    for (int i = 0; i < 5000; ++i) {
        errno = EDOM;
        ::raise(SIGTERM);
        QCOMPARE(errno, EDOM);
    }
    // All of them make one request.
    QTRY_VERIFY(orderlyClose.isRequested());
    int closed = 0;
    orderlyClose.deliverTo(
        this, [&] { ++closed; }, [] { return false; });
    QCOMPARE(closed, 1);
}

QTEST_GUILESS_MAIN(TestOrderlyClose)
#include "TestOrderlyClose.moc"
