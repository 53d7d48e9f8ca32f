#include "BrowserEngine.h"

#include "Logging.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <cstring>

namespace {

const char RemoteDebuggingVariable[] = "QTWEBENGINE_REMOTE_DEBUGGING";
const char ChromiumFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// The main window stays open through a member's day, page after page of the service in
// one renderer. Left to itself the script engine lets its heap grow with every page and
// keeps it (tens of MiB over a few hundred pages); asked to favour size, it collects
// sooner and the renderer's memory stays level. The service's pages run little script,
// so nothing the member sees gets slower.
const char ScriptEngineFlagsPrefix[] = "--js-flags=";
const char ScriptEngineFlags[] = "--js-flags=--optimize-for-size";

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

QByteArray engineFlags(const QByteArray &given)
{
    // A flag of the developer's own for the script engine stands as given.
    const QList<QByteArray> flags = given.split(' ');
    for (const QByteArray &flag : flags) {
        if (flag.startsWith(ScriptEngineFlagsPrefix))
            return given;
    }
    return given.isEmpty() ? QByteArray(ScriptEngineFlags) : given + ' ' + ScriptEngineFlags;
}

// The engine's flags: the variable's when it is set, else those after --webEngineArgs.
// The engine reads the arguments only when the variable is not set, so they move into it
// and setting it drops none of them. Written only where it changes.
void setEngineFlags(const QStringList &arguments)
{
    QByteArray given = qgetenv(ChromiumFlagsVariable);
    if (!qEnvironmentVariableIsSet(ChromiumFlagsVariable)) {
        const qsizetype marker = arguments.indexOf(QLatin1String("--webEngineArgs"));
        if (marker >= 0)
            given = arguments.mid(marker + 1).join(QLatin1Char(' ')).toLocal8Bit();
    }
    const QByteArray wanted = engineFlags(given);
    if (!qEnvironmentVariableIsSet(ChromiumFlagsVariable) || given != wanted)
        qputenv(ChromiumFlagsVariable, wanted);
}

void prepareEnvironment()
{
    // Once the application object exists (the profile calls this just before the engine
    // starts), from its arguments; prepare() has set them from main's already.
    if (QCoreApplication::instance())
        setEngineFlags(QCoreApplication::arguments());
    // Adding a variable beside a thread that reads the environment may move its table
    // under that thread: what the engine adds as it starts is added now.
    Platform::presetEngineEnvironment();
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
    // The whole environment now, before the application object starts any thread.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    setEngineFlags(arguments);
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
