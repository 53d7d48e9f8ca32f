#include "PollProcess.h"

#include "Logging.h"

#include <QFileInfo>
#include <QTimer>

PollProcess::PollProcess(QString program, PollExchange::Request request, std::chrono::milliseconds deadline,
                         QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_request(std::move(request))
    , m_deadline(deadline)
    , m_process(new QProcess(this))
    , m_deadlineTimer(new QTimer(this))
{
    // What the helper logs (its requests' failures) goes where the notifier's own log goes.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::finished, this, &PollProcess::helperFinished);
    connect(m_process, &QProcess::errorOccurred, this, &PollProcess::helperError);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PollProcess::readOutput);
    m_deadlineTimer->setSingleShot(true);
    connect(m_deadlineTimer, &QTimer::timeout, this, [this] {
        // A helper that hangs would otherwise have every later tick skipped.
        m_deadlinePassed = true;
        m_process->kill(); // finished() follows, and tells why
    });
}

PollProcess::~PollProcess()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    // A poll dropped before its end (the notifier closing): the helper goes with it, and is
    // reaped here so that it does not linger as a zombie either.
    m_process->disconnect(this);
    m_process->kill();
    if (!m_process->waitForFinished(5000))
        qCWarning(lcNews) << "the poll helper" << m_process->processId() << "did not end when it was killed";
}

void PollProcess::start()
{
    const QFileInfo helper(m_program);
    if (!helper.isFile() || !helper.isExecutable()) {
        fail(QStringLiteral("the poll helper %1 is missing or not executable").arg(m_program));
        return;
    }
    m_deadlineTimer->start(m_deadline);
    m_process->start(m_program, {});
    if (m_process->state() == QProcess::NotRunning)
        return; // it could not be started, and has said so
    // The request whole at once; the end of the input tells the helper that it is whole.
    m_process->write(PollExchange::writeRequest(m_request));
    m_process->closeWriteChannel();
}

void PollProcess::readOutput()
{
    const QByteArray chunk = m_process->readAllStandardOutput();
    if (!m_unreadable.isEmpty())
        return; // what comes after the helper was given up is dropped unread
    m_output += chunk;
    if (m_output.size() > PollExchange::MaxMessageSize) {
        // Far more than a result: the helper is not what it should be. It is not read on.
        m_unreadable = QStringLiteral("more than %1 bytes").arg(PollExchange::MaxMessageSize);
        m_output.clear();
        m_process->kill();
    }
}

void PollProcess::helperError(QProcess::ProcessError error)
{
    // The other errors end in finished() and are told there.
    if (error == QProcess::FailedToStart)
        fail(QStringLiteral("the poll helper %1 could not be started: %2").arg(m_program, m_process->errorString()));
}

void PollProcess::helperFinished(int exitCode, QProcess::ExitStatus status)
{
    readOutput();
    if (m_deadlinePassed) {
        fail(QStringLiteral("the poll helper did not end within %1 ms and was ended").arg(m_deadline.count()));
    } else if (!m_unreadable.isEmpty()) {
        fail(QStringLiteral("the poll helper's output cannot be read: %1").arg(m_unreadable));
    } else if (status == QProcess::CrashExit) {
        fail(QStringLiteral("the poll helper crashed or was killed"));
    } else if (exitCode != 0) {
        fail(QStringLiteral("the poll helper ended with status %1").arg(exitCode));
    } else {
        QString error;
        if (const auto result = PollExchange::readResult(m_output, &error)) {
            m_result = *result;
            finish();
        } else {
            fail(QStringLiteral("the poll helper's output cannot be read: %1").arg(error));
        }
    }
}

void PollProcess::fail(const QString &reason)
{
    if (m_finished)
        return;
    m_result = {};
    m_result.outcome = PollExchange::Result::Outcome::Failed;
    m_result.reason = reason;
    finish();
}

void PollProcess::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadlineTimer->stop();
    // From the event loop, however the poll ended: never inside start().
    QMetaObject::invokeMethod(this, &PollProcess::finished, Qt::QueuedConnection);
}
