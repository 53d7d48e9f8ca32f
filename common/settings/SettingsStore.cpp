/*
 * Reads and buffers writes for one section of the per-user settings store. Each read checks
 * m_pending first, so a value written in this pass shadows what the open QSettings holds. Writes
 * only collect in m_pending, and a repeated name overwrites its earlier entry. commit hands the
 * list to SettingsFile::writeSection and clears it only on success, so a failed commit keeps it
 * for another try.
 */
#include "settings/SettingsStore.h"

#include "DecimalText.h"
#include "Logging.h"
#include "settings/SettingsFile.h"

#include <QSettings>

SettingsStore::SettingsStore(const QString &section)
    : m_section(section)
    , m_settings(SettingsFile::openKey())
{
    // Entered once here, so every later m_settings->value(key) is looked up inside the section.
    m_settings->beginGroup(section);
}

SettingsStore::~SettingsStore() = default;

const QString *SettingsStore::pendingValue(const QString &name) const
{
    for (const auto &[pendingName, value] : m_pending) {
        if (pendingName == name)
            return &value;
    }
    return nullptr;
}

QVariant SettingsStore::storedValue(const char *name) const
{
    const QString key = QString::fromLatin1(name);
    if (const QString *pending = pendingValue(key))
        return *pending;
    return m_settings->value(key);
}

QString SettingsStore::readString(const char *name, const QString &defaultValue) const
{
    const QVariant value = storedValue(name);
    if (value.typeId() != QMetaType::QString)
        return defaultValue;
    return value.toString();
}

int SettingsStore::readInteger(const char *name, int defaultValue) const
{
    const QVariant value = storedValue(name);
    int parsed = 0;
    // A stored value that is not text, or text parseDecimalInt32 refuses, gives the default.
    if (value.typeId() != QMetaType::QString || !parseDecimalInt32(value.toString(), &parsed))
        return defaultValue;
    return parsed;
}

bool SettingsStore::readBool(const char *name, bool defaultValue) const
{
    // Any non-zero integer reads as true: a stored "2" gives true, "0" gives false.
    return readInteger(name, defaultValue ? 1 : 0) != 0;
}

void SettingsStore::writeString(const char *name, const QString &value)
{
    const QString key = QString::fromLatin1(name);
    for (auto &[pendingName, pendingValue] : m_pending) {
        if (pendingName == key) {
            pendingValue = value;
            return;
        }
    }
    m_pending.append({key, value});
}

void SettingsStore::writeInteger(const char *name, int value)
{
    writeString(name, QString::number(value));
}

void SettingsStore::writeBool(const char *name, bool value)
{
    writeString(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsStore::commit()
{
    // Nothing was written, so the store is not touched at all.
    if (m_pending.isEmpty())
        return true;
    if (!SettingsFile::writeSection(m_section, m_pending))
        return false;
    m_pending.clear();
    return true;
}

QString SettingsStore::location() const
{
    return m_settings->fileName();
}
