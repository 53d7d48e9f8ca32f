#include "Logging.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsNames.h"

#include <QSettings>

namespace SettingsFile {

std::unique_ptr<QSettings> openKey()
{
    // The path constructor: the organization-only one would land in "OrganizationDefaults".
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\")
                                           + QString::fromLatin1(SettingsNames::Key),
                                       QSettings::NativeFormat);
}

bool writeSection(const QString &section, const QList<std::pair<QString, QString>> &values)
{
    // A key under HKEY_CURRENT_USER carries the user's own access rights from the start,
    // and the registry writes each value whole on its own, reporting one it could not.
    const std::unique_ptr<QSettings> key = openKey();
    key->beginGroup(section);
    for (const auto &[name, value] : values)
        key->setValue(name, value);
    key->sync();
    if (key->status() == QSettings::NoError)
        return true;
    qCWarning(lcSettings) << "The settings could not be written to" << key->fileName();
    return false;
}

} // namespace SettingsFile
