#pragma once

#include "PollExchange.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <chrono>

class QTimer;

// One poll of the update log, made by the poll helper (pelorin-news-poll) in a process of
// its own: the notifier idles all day, and the network libraries a poll needs would stay
// loaded in it for the rest of the day once used, so they are loaded only in the helper,
// which ends with the poll. start() hands the helper the request; finished() comes
// exactly once, when the helper has ended and been reaped, with the result or with the
// reason why there is none (the helper missing, crashed, killed, ending with a failing
// status, at the deadline or with a reply that cannot be read). Deleting the object
// before then ends the helper and reaps it: no helper outlives its poll.
class PollProcess : public QObject
{
    Q_OBJECT

public:
    PollProcess(QString program, PollExchange::Request request, std::chrono::milliseconds deadline,
                QObject *parent = nullptr);
    ~PollProcess() override;

    void start();
    // After finished(): what the poll brought. A helper that failed is an outcome Failed.
    const PollExchange::Result &result() const { return m_result; }

signals:
    void finished();

private:
    void helperFinished(int exitCode, QProcess::ExitStatus status);
    void helperError(QProcess::ProcessError error);
    void readOutput();
    void fail(const QString &reason);
    void finish();

    QString m_program;
    PollExchange::Request m_request;
    std::chrono::milliseconds m_deadline;
    QProcess *m_process;
    QTimer *m_deadlineTimer;
    QByteArray m_output;
    QString m_unreadable; // why the output cannot be read, once that is known
    bool m_deadlinePassed = false;
    bool m_finished = false;
    PollExchange::Result m_result;
};
