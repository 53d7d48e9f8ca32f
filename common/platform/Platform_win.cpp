#include "Logging.h"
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

bool writeSettingsSection(const QString &section, const QList<std::pair<QString, QString>> &values)
{
    // A key under HKEY_CURRENT_USER carries the user's own access rights from the start,
    // and the registry writes each value whole on its own, reporting one it could not.
    const std::unique_ptr<QSettings> key = openSettingsKey();
    key->beginGroup(section);
    for (const auto &[name, value] : values)
        key->setValue(name, value);
    key->sync();
    if (key->status() == QSettings::NoError)
        return true;
    qCWarning(lcSettings) << "The settings could not be written to" << key->fileName();
    return false;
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
