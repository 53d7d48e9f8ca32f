#include "Logging.h"
#include "Platform.h"

#include <QDir>
#include <QStandardPaths>

#include <malloc.h>

namespace Platform {

QString applicationDataFolder()
{
    // The roaming application-data folder, where the shell keeps per-user program data.
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
}

QString privateRuntimeFolder()
{
    // Under the user's own profile, which other users cannot enter; the local sockets are
    // named pipes of the session's own namespace and need no folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

void presetEngineEnvironment()
{
    // The engine adds nothing to the environment as it starts here.
}

void releaseFreedMemory()
{
    _heapmin();
}

QString executableName(const QString &baseName)
{
    return baseName + QStringLiteral(".exe");
}

} // namespace Platform
