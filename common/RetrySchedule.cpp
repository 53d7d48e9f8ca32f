#include "RetrySchedule.h"

#include "Closing.h"
#include "Reachability.h"

#include <QTimer>

#include <algorithm>

namespace {

// How often a try held back looks again whether it may go.
constexpr std::chrono::milliseconds HoldCheck {1000};
constexpr std::chrono::milliseconds Tick {1000};

} // namespace

RetrySchedule::RetrySchedule(std::chrono::milliseconds first, std::chrono::milliseconds longest, QObject *parent)
    : QObject(parent)
    , m_first(first)
    , m_longest(std::max(first, longest))
    , m_next(first)
    , m_timer(new QTimer(this))
    , m_tick(new QTimer(this))
    , m_holdCheck(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_holdCheck->setSingleShot(true);
    m_tick->setInterval(Tick);
    connect(m_timer, &QTimer::timeout, this, &RetrySchedule::fire);
    connect(m_holdCheck, &QTimer::timeout, this, &RetrySchedule::fire);
    connect(m_tick, &QTimer::timeout, this, &RetrySchedule::waitChanged);
}

RetrySchedule::~RetrySchedule() = default;

void RetrySchedule::setReachability(Reachability *reachability)
{
    if (m_reachability)
        m_reachability->disconnect(this);
    m_reachability = reachability;
    if (reachability)
        connect(reachability, &Reachability::reachabilityChanged, this, &RetrySchedule::onReachabilityChanged);
}

void RetrySchedule::attemptFailed()
{
    m_failing = true;
    arm();
}

void RetrySchedule::reset()
{
    m_failing = false;
    m_next = m_first;
    m_timer->stop();
    m_holdCheck->stop();
    setWait(Wait::None);
}

std::chrono::milliseconds RetrySchedule::remainingTime() const
{
    if (m_wait != Wait::Timer)
        return std::chrono::milliseconds::zero();
    // A try held back is due already.
    return std::max(m_timer->remainingTimeAsDuration(), std::chrono::milliseconds::zero());
}

void RetrySchedule::arm()
{
    m_holdCheck->stop();
    if (m_reachability && !m_reachability->isReachable()) {
        // Nothing would reach the server: no timer, the network's return is the signal.
        m_timer->stop();
        setWait(Wait::Network);
        return;
    }
    m_timer->start(m_next);
    m_next = std::min(m_next * 2, m_longest);
    setWait(Wait::Timer);
}

void RetrySchedule::fire()
{
    m_timer->stop();
    if (Closing::isUnderWay()) {
        // Nobody waits for the answer any more.
        m_failing = false;
        setWait(Wait::None);
        return;
    }
    if (m_held && m_held()) {
        // A try now would begin a request inside a dialog's or another request's wait.
        m_holdCheck->start(HoldCheck);
        return;
    }
    setWait(Wait::None);
    emit due();
}

void RetrySchedule::onReachabilityChanged(bool reachable)
{
    // Only a wait is changed; a try that is out ends in attemptFailed() or reset().
    if (!m_failing || m_wait == Wait::None)
        return;
    if (reachable) {
        // A network just back often needs a moment more (its names, its routes): should
        // this try fail, the next is not a long interval away.
        m_next = m_first;
        fire();
    } else if (m_wait == Wait::Timer) {
        m_timer->stop();
        m_holdCheck->stop();
        setWait(Wait::Network);
    }
}

void RetrySchedule::setWait(Wait wait)
{
    if (wait == Wait::Timer)
        m_tick->start();
    else
        m_tick->stop();
    m_wait = wait;
    emit waitChanged();
}
