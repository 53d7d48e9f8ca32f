#include "BrowserEngine.h"

#include "Logging.h"

#include <QByteArray>
#include <QList>

#include <cstring>

namespace {

const char RemoteDebuggingVariable[] = "QTWEBENGINE_REMOTE_DEBUGGING";
const char ChromiumFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

BrowserEngine::RemoteDebugging g_answer = BrowserEngine::builtRemoteDebugging();

// --remote-debugging-port=..., --remote-debugging-pipe, --remote-debugging-address=...
bool asksForRemoteDebugging(const char *argument)
{
    return std::strncmp(argument, "--remote-debugging", std::strlen("--remote-debugging")) == 0;
}

} // namespace

namespace BrowserEngine {

RemoteDebugging builtRemoteDebugging()
{
#ifdef PELORIN_REMOTE_DEBUGGING
    return RemoteDebugging::Allowed;
#else
    return RemoteDebugging::Refused;
#endif
}

void prepareEnvironment()
{
    if (g_answer == RemoteDebugging::Allowed)
        return;
    if (qEnvironmentVariableIsSet(RemoteDebuggingVariable)) {
        qunsetenv(RemoteDebuggingVariable);
        qCWarning(lcBrowser) << RemoteDebuggingVariable << "ignored: this build keeps remote debugging closed";
    }
    const QByteArray flags = qgetenv(ChromiumFlagsVariable);
    if (flags.isEmpty())
        return;
    // The engine splits the variable at spaces.
    QList<QByteArray> kept;
    bool removed = false;
    for (const QByteArray &flag : flags.split(' ')) {
        if (asksForRemoteDebugging(flag.constData()))
            removed = true;
        else
            kept.append(flag);
    }
    if (removed) {
        qputenv(ChromiumFlagsVariable, kept.join(' '));
        qCWarning(lcBrowser) << "remote debugging flags in" << ChromiumFlagsVariable
                             << "ignored: this build keeps remote debugging closed";
    }
}

void prepare(int &argc, char **argv, RemoteDebugging debugging)
{
    g_answer = debugging;
    prepareEnvironment();
    if (debugging == RemoteDebugging::Allowed)
        return;
    // The program reads no arguments of its own; the engine takes those after
    // --webEngineArgs. Whatever asks for remote debugging goes, wherever it stands.
    int kept = 0;
    bool removed = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && asksForRemoteDebugging(argv[i])) {
            removed = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (kept < argc)
        argv[kept] = nullptr;
    argc = kept;
    if (removed)
        qCWarning(lcBrowser) << "remote debugging arguments ignored: this build keeps remote debugging closed";
}

} // namespace BrowserEngine
