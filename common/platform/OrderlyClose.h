#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace Platform {

// The first thing a program does: from here on a stop signal (SIGTERM, SIGINT, SIGHUP
// here) no longer ends it where it stands, with its settings unwritten; the signal waits,
// as a request to close normally, for the program's OrderlyClose. A signal the program
// was started to ignore (SIGHUP under nohup) stays ignored. Nothing to do on Windows,
// where the session's end reaches the program through its application object.
void catchStopSignals();

} // namespace Platform

// Turns the stop signals and the end of the desktop session into one request to close
// the program normally, so that its settings are written, delivered on the main thread.
//
// Nobody is there to answer at the session's end, so from the request on the program is
// closing (Closing): every modal dialog is closed as cancelled (ModalCloser), no message
// waits for an answer, and a blocking request ends at once. The
// request is delivered as soon as the program can act on it: after deliverTo() (the
// start-up runs until then, and ends early on isRequested()), once the dialogs and the
// request have returned and the code that opened them has had its result, so a password
// the server accepted meanwhile is in the member's state when the settings are written.
class OrderlyClose : public QObject
{
    Q_OBJECT

public:
    explicit OrderlyClose(QObject *parent = nullptr);
    ~OrderlyClose() override;

    // Whether a close was asked for, delivered or not: the start-up ends early on it.
    bool isRequested() const { return m_requested; }

    // From now on a request, one that waited included, calls `close` once `busy` says
    // false; `close` is called once at most, and never after `context` is gone.
    void deliverTo(QObject *context, std::function<void()> close, std::function<bool()> busy);

    // Tests ask for a close as a signal would.
    void askForTesting(const QString &reason) { ask(reason); }

signals:
    // The close was asked for (once), after Closing has begun.
    void closeRequested();

private:
    void ask(const QString &reason);
    void deliverWhenFree();
    void listenForStopSignals(); // one implementation per OS

    bool m_requested = false;
    bool m_delivered = false;
    QPointer<QObject> m_context;
    std::function<void()> m_close;
    std::function<bool()> m_busy;
    QMetaObject::Connection m_waitForFree;
};
