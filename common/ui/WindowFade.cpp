#include "WindowFade.h"

#include "platform/DisplayPlatform.h"

#include <QWidget>

#include <algorithm>

WindowFade::WindowFade(QWidget *window, int step, int interval)
    : m_window(window)
    , m_step(std::max(1, step))
{
    // Each step waits at least the interval; a coarse timer could bunch the steps up.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &WindowFade::stepped);
}

void WindowFade::setStep(int step)
{
    m_step = std::max(1, step); // a step of nothing would never arrive
}

void WindowFade::setInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void WindowFade::setLevel(int level)
{
    // A window's opacity is only asked for where there is one to set: the display would
    // only warn.
    if (Platform::canFadeWindows())
        m_window->setWindowOpacity(level / 255.0);
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged(level);
}

void WindowFade::fadeIn(int to)
{
    fade(true, to);
}

void WindowFade::fadeOut(int to)
{
    fade(false, to);
}

void WindowFade::fade(bool up, int to)
{
    m_up = up;
    m_to = to;
    if (!Platform::canFadeWindows()) {
        m_timer.stop();
        setLevel(to);
        emit finished();
        return;
    }
    if (!m_timer.isActive())
        m_timer.start();
}

void WindowFade::stop()
{
    m_timer.stop();
}

void WindowFade::stepped()
{
    const int next = m_up ? std::min(m_level + m_step, m_to) : std::max(m_level - m_step, m_to);
    setLevel(next);
    if (next != m_to)
        return;
    m_timer.stop();
    emit finished();
}
