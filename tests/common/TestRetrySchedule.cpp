#include "Closing.h"
#include "FakeReachability.h"
#include "RetrySchedule.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Wait = RetrySchedule::Wait;

// When the next try comes after a try reached no server: by the clock, growing, or with
// the network's return; never while held back, never once the program is closing.
class TestRetrySchedule : public QObject
{
    Q_OBJECT

private slots:
    void intervalsGrowToTheLongest();
    void aDownNetworkIsWaitedFor();
    void aNetworkBackTriesAtOnceAndStartsAgain();
    void aNetworkLostOnTheClockIsWaitedFor();
    void nothingWithoutAFailure();
    void heldBackUntilReleased();
    void nothingOnceClosing();
    void resetStops();
};

// Each failure waits twice the one before, up to the longest, and then stays there; the
// try comes only when the wait is over.
void TestRetrySchedule::intervalsGrowToTheLongest()
{
    RetrySchedule schedule(40ms, 150ms);
    QSignalSpy due(&schedule, &RetrySchedule::due);
    QList<qint64> waits;
    QList<qint64> nextIntervals;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        schedule.attemptFailed();
        QCOMPARE(schedule.wait(), Wait::Timer);
        nextIntervals << schedule.nextInterval().count();
        QVERIFY(due.wait(2000));
        waits << clock.elapsed();
        QCOMPARE(schedule.wait(), Wait::None);
    }
    QCOMPARE(nextIntervals, (QList<qint64> {80, 150, 150, 150, 150}));
    // Not sooner than asked, but for the timer's own slack (a coarse timer may fire up to
    // a twentieth early).
    const QList<qint64> asked {40, 80, 150, 150, 150};
    for (int i = 0; i < waits.size(); ++i)
        QVERIFY2(waits[i] >= asked[i] * 9 / 10, qPrintable(QStringLiteral("try %1 after %2 ms").arg(i).arg(waits[i])));
}

void TestRetrySchedule::aDownNetworkIsWaitedFor()
{
    FakeReachability network(false);
    RetrySchedule schedule(20ms, 40ms);
    schedule.setReachability(&network);
    QSignalSpy due(&schedule, &RetrySchedule::due);
    schedule.attemptFailed();
    QCOMPARE(schedule.wait(), Wait::Network);
    QTest::qWait(200); // many intervals: the clock tries nothing
    QCOMPARE(due.size(), 0);
    network.set(true);
    QCOMPARE(due.size(), 1);
}

void TestRetrySchedule::aNetworkBackTriesAtOnceAndStartsAgain()
{
    FakeReachability network(true);
    RetrySchedule schedule(50ms, 10s);
    schedule.setReachability(&network);
    QSignalSpy due(&schedule, &RetrySchedule::due);
    schedule.attemptFailed();
    schedule.attemptFailed();
    schedule.attemptFailed(); // the next wait would be 400 ms, then 800
    QCOMPARE(schedule.nextInterval(), 400ms);
    network.set(false);
    QCOMPARE(schedule.wait(), Wait::Network);
    network.set(true);
    QCOMPARE(due.size(), 1);
    // The try just made fails: the wait starts again from the first.
    schedule.attemptFailed();
    QCOMPARE(schedule.wait(), Wait::Timer);
    // The first wait (50 ms), not the next of the old run (800 ms); a coarse timer may
    // place its end a twentieth later, and a loaded machine a little more.
    QVERIFY2(schedule.remainingTime() < 100ms, qPrintable(QString::number(schedule.remainingTime().count())));
    QVERIFY(due.wait(2000));
}

void TestRetrySchedule::aNetworkLostOnTheClockIsWaitedFor()
{
    FakeReachability network(true);
    RetrySchedule schedule(100ms, 1s);
    schedule.setReachability(&network);
    QSignalSpy due(&schedule, &RetrySchedule::due);
    schedule.attemptFailed();
    QCOMPARE(schedule.wait(), Wait::Timer);
    network.set(false);
    QCOMPARE(schedule.wait(), Wait::Network);
    QTest::qWait(300);
    QCOMPARE(due.size(), 0);
}

// The network's comings and goings mean nothing while no try has failed, or while a try
// is out: only a failure sets a wait.
void TestRetrySchedule::nothingWithoutAFailure()
{
    FakeReachability network(false);
    RetrySchedule schedule(20ms, 40ms);
    schedule.setReachability(&network);
    QSignalSpy due(&schedule, &RetrySchedule::due);
    network.set(true);
    network.set(false);
    QCOMPARE(due.size(), 0);
    schedule.attemptFailed();
    network.set(true);
    QCOMPARE(due.size(), 1); // a try is out now
    network.set(false);
    network.set(true);
    QCOMPARE(due.size(), 1);
    QCOMPARE(schedule.wait(), Wait::None);
}

void TestRetrySchedule::heldBackUntilReleased()
{
    bool held = true;
    RetrySchedule schedule(20ms, 20ms);
    schedule.setHold([&held] { return held; });
    QSignalSpy due(&schedule, &RetrySchedule::due);
    schedule.attemptFailed();
    QTest::qWait(300);
    QCOMPARE(due.size(), 0);
    QCOMPARE(schedule.remainingTime(), 0ms); // due, and waiting only for the hold
    held = false;
    QVERIFY(due.wait(3000));
    QCOMPARE(due.size(), 1);
}

void TestRetrySchedule::nothingOnceClosing()
{
    FakeReachability network(false);
    RetrySchedule schedule(20ms, 20ms);
    schedule.setReachability(&network);
    QSignalSpy due(&schedule, &RetrySchedule::due);
    schedule.attemptFailed();
    Closing::begin();
    auto end = qScopeGuard([] { Closing::end(); });
    network.set(true);
    QCOMPARE(due.size(), 0);
    network.set(false);
    schedule.attemptFailed();
    network.set(true);
    QTest::qWait(100);
    QCOMPARE(due.size(), 0);
    QCOMPARE(schedule.wait(), Wait::None);
}

void TestRetrySchedule::resetStops()
{
    FakeReachability network(true);
    RetrySchedule schedule(30ms, 1s);
    schedule.setReachability(&network);
    QSignalSpy due(&schedule, &RetrySchedule::due);
    schedule.attemptFailed();
    schedule.attemptFailed();
    schedule.reset();
    QCOMPARE(schedule.wait(), Wait::None);
    QCOMPARE(schedule.nextInterval(), 30ms);
    network.set(false);
    network.set(true);
    QTest::qWait(150);
    QCOMPARE(due.size(), 0);
}

QTEST_GUILESS_MAIN(TestRetrySchedule)
#include "TestRetrySchedule.moc"
