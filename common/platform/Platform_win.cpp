#include "Platform.h"
#include "SettingsNames.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <malloc.h>

namespace Platform {

std::unique_ptr<QSettings> openSettingsKey()
{
    // The path constructor: the organization-only one would land in "OrganizationDefaults".
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\")
                                           + QString::fromLatin1(SettingsNames::Key),
                                       QSettings::NativeFormat);
}

bool keepSettingsKeyPrivate(const QString &)
{
    // A key under HKEY_CURRENT_USER carries the user's own access rights from the start:
    // other users cannot open it.
    return true;
}

bool settingsKeyHasRoom(const QString &, qint64)
{
    // The registry writes each value on its own and reports a value it could not write.
    return true;
}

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

void prepareStartUpMemory() { }

void releaseFreedMemory()
{
    _heapmin();
}

QString executableName(const QString &baseName)
{
    return baseName + QStringLiteral(".exe");
}

} // namespace Platform
