#include "SettingsStore.h"

#include "DecimalText.h"
#include "Logging.h"
#include "platform/Platform.h"

#include <QSettings>

namespace {

// A write whose outcome a complaint about the file's form hid is tried again; a file
// that someone keeps replacing with a malformed one between tries is given up on.
constexpr int WriteAttempts = 3;

} // namespace

SettingsStore::SettingsStore(const QString &section)
    : m_section(section)
    , m_settings(Platform::openSettingsKey())
{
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
    if (value.typeId() != QMetaType::QString || !parseDecimalInt32(value.toString(), &parsed))
        return defaultValue;
    return parsed;
}

bool SettingsStore::readBool(const char *name, bool defaultValue) const
{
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

qint64 SettingsStore::writtenSizeBound() const
{
    // A line per value: its name, "=", the value and the line's end. Quoting and escaping
    // take no more than four bytes for each byte of the value.
    qint64 bytes = m_section.toUtf8().size() + 4;
    for (const auto &[name, value] : m_pending)
        bytes += name.size() + 2 + 4 * qint64(value.toUtf8().size());
    return bytes;
}

bool SettingsStore::commit()
{
    if (m_pending.isEmpty())
        return true;
    if (!Platform::settingsKeyHasRoom(location(), writtenSizeBound()))
        return false;
    // Nothing of the pass reaches the store before only its user can read it.
    if (!Platform::keepSettingsKeyPrivate(location()))
        return false;

    // QSettings keeps the first trouble it meets: a complaint about lines of the file
    // that are not settings, found while it reads the file to merge our values in, hides
    // whether the write that follows went through. The file has been read whole by then
    // (and, when the write went through, written anew without those lines). A fresh handle
    // shares that reading while this pass holds the file open, so the same values written
    // once more through it meet no complaint: its status is the write's own outcome.
    for (int attempt = 1; attempt <= WriteAttempts; ++attempt) {
        const std::unique_ptr<QSettings> writer = Platform::openSettingsKey();
        writer->beginGroup(m_section);
        for (const auto &[name, value] : std::as_const(m_pending))
            writer->setValue(name, value);
        writer->sync();
        switch (writer->status()) {
        case QSettings::NoError:
            m_pending.clear();
            return true;
        case QSettings::AccessError:
            qCWarning(lcSettings) << "The settings could not be written to" << location();
            return false;
        case QSettings::FormatError:
            qCDebug(lcSettings) << "The settings file held lines that are not settings; it is written without them:"
                                << location();
            break;
        }
    }
    qCWarning(lcSettings) << "The settings file" << location()
                          << "kept being replaced by one that is not a settings file; the section" << m_section
                          << "may not have been written";
    return false;
}

QString SettingsStore::location() const
{
    return m_settings->fileName();
}
