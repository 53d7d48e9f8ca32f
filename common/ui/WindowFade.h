#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// Fades a window in or out: steps its opacity level (0..255) towards an end, one step
// per interval, and says when the end is reached. The window decides what the ends are
// and what happens there (showing, hiding, closing); the fade only steps. Where windows
// cannot fade, a fade is over as soon as it is asked for: the level is at its end and
// finished() has been emitted before fadeIn() or fadeOut() returns. The level is kept
// either way, as it says how far a fade has come.
class WindowFade : public QObject
{
    Q_OBJECT

public:
    // The window must outlive the fade; a member of the window's own class does.
    WindowFade(QWidget *window, int step, int interval);

    void setStep(int step); // at least 1
    int step() const { return m_step; }
    void setInterval(int milliseconds);
    int interval() const { return m_timer.interval(); }

    int level() const { return m_level; }
    // Sets the level at once; a fade under way goes on from there.
    void setLevel(int level);

    // Steps the level up to `to`, or down to `to`, never past it. A fade under way turns
    // round on its own clock: the next step comes when it would have come.
    void fadeIn(int to);
    void fadeOut(int to);
    void stop();
    bool isFading() const { return m_timer.isActive(); }

signals:
    void levelChanged(int level);
    // The level has reached the end of the fade.
    void finished();

private:
    void fade(bool up, int to);
    void stepped();

    QWidget *m_window;
    QTimer m_timer;
    int m_step;
    int m_level = 0;
    int m_to = 0;
    bool m_up = true;
};
