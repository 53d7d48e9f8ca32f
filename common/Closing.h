#pragma once

class QEventLoop;

// Whether the program is closing on a stop signal or at the session's end. Nobody is there
// to answer any more: from then on no message waits for the member and no request for its
// reply. OrderlyClose begins it. No QObject and nothing but Qt Core, so that the notifier's
// poll helper, which knows nothing of windows, shares the transport that asks it.
// Main thread only.
class Closing
{
public:
    static bool isUnderWay();

    // While one lives, `loop` quits as the closing begins.
    class EndsLoop
    {
    public:
        explicit EndsLoop(QEventLoop &loop);
        ~EndsLoop();
        EndsLoop(const EndsLoop &) = delete;
        EndsLoop &operator=(const EndsLoop &) = delete;

    private:
        QEventLoop &m_loop;
    };

    // OrderlyClose's: once at the first request, and end() when it goes (a test's own
    // OrderlyClose, or the program's at its very end).
    static void begin();
    static void end();
};
