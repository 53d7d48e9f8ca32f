#include "Logging.h"
#include "OrderlyClose.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the signal handler, [1] read on the main thread.
int g_stopSignals[2] = {-1, -1};

// Only what is safe in a signal handler: one byte naming the signal to the main thread,
// without ever waiting (the socket does not block; when it is full, a request waits in
// it already), and errno left as the interrupted code had it.
void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_stopSignals[0], &byte, 1);
    errno = savedErrno;
}

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

} // namespace

namespace Platform {

void catchStopSignals()
{
    if (g_stopSignals[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_stopSignals) != 0) {
        qCWarning(lcPlatform) << "Stop signals cannot be caught; they end the program at once:" << std::strerror(errno);
        return;
    }
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous
        {
        };
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace Platform

void OrderlyClose::listenForStopSignals()
{
    Platform::catchStopSignals();
    if (g_stopSignals[1] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_stopSignals[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Every signal that came since: one request, named after the latest.
        char bytes[64];
        int latest = 0;
        ssize_t got = 0;
        while ((got = ::read(g_stopSignals[1], bytes, sizeof bytes)) > 0)
            latest = bytes[got - 1];
        if (latest != 0)
            ask(signalName(latest));
    });
}
