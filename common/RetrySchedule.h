#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QTimer;
class Reachability;

// When to try again after a request reached no server. With a network the system says is
// down, the next try waits for it to come back; otherwise it waits a while, at first
// `first`, twice as long after each failure, at most `longest`. When the network comes
// back, the next try is at once and the intervals start again from `first`. A try that
// falls due while the program holds it back (a dialog waits for the member, another request
// for its reply) comes as soon as that has ended; none comes once the program is closing.
//
// The owner calls attemptFailed() after each failure (the first included) and reset() once
// a try has got an answer; due() says when to try.
class RetrySchedule : public QObject
{
    Q_OBJECT

public:
    enum class Wait
    {
        None, // nothing failed, or a try is out
        Network, // for the network to come back
        Timer, // for remainingTime()
    };

    RetrySchedule(std::chrono::milliseconds first, std::chrono::milliseconds longest, QObject *parent = nullptr);
    ~RetrySchedule() override;

    // Watched while set, not owned; null (the default) when the system tells nothing.
    void setReachability(Reachability *reachability);
    // Asked when a try falls due: true holds it back for now.
    void setHold(std::function<bool()> held) { m_held = std::move(held); }

    void attemptFailed();
    void reset();

    Wait wait() const { return m_wait; }
    // Until the next try, while the wait is the timer's.
    std::chrono::milliseconds remainingTime() const;
    // The interval the next failure waits.
    std::chrono::milliseconds nextInterval() const { return m_next; }

signals:
    void due();
    // The wait has changed, or, while on the timer, another second has gone.
    void waitChanged();

private:
    void arm();
    void fire();
    void onReachabilityChanged(bool reachable);
    void setWait(Wait wait);

    const std::chrono::milliseconds m_first;
    const std::chrono::milliseconds m_longest;
    std::chrono::milliseconds m_next;
    QPointer<Reachability> m_reachability;
    std::function<bool()> m_held;
    Wait m_wait = Wait::None;
    bool m_failing = false; // a failure has not yet been followed by an answer
    QTimer *m_timer; // the next try
    QTimer *m_tick; // each second of the timer's wait, for whoever shows it
    QTimer *m_holdCheck; // a due try held back looks again
};
