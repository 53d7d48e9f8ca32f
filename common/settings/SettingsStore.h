#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

class QSettings;

// One pass over one section of the per-user settings store: open, read or write
// values, commit. Every value is kept as text: integers in decimal ("-8"), booleans
// as "1" and "0". A missing value, or one that is not text, reads as the default.
//
// The store holds the account password, so only its user may read it: a write pass
// makes sure of that before anything reaches it (the file 0600 here). What a pass
// writes is kept by the pass until commit(); a pass that is not committed writes nothing,
// and one that fails leaves the store exactly as it was (Platform::writeSettingsSection).
class SettingsStore
{
public:
    explicit SettingsStore(const QString &section);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString readString(const char *name, const QString &defaultValue = {}) const;
    int readInteger(const char *name, int defaultValue) const;
    bool readBool(const char *name, bool defaultValue) const;

    void writeString(const char *name, const QString &value);
    void writeInteger(const char *name, int value);
    void writeBool(const char *name, bool value);

    // Writes what this pass changed to the store, keeping what other programs wrote
    // to their own sections meanwhile. False only when the store could not be written
    // (or not kept private to its user); lines of the file that are not settings (a
    // byte-order mark, a stray line, a section without its "]") are no failure: the
    // file is written anew without them.
    [[nodiscard]] bool commit();

    // Where the store lives, for messages ("the settings file ... could not be written").
    QString location() const;

private:
    // The value this pass wrote under `name`, or null when it wrote none.
    const QString *pendingValue(const QString &name) const;
    QVariant storedValue(const char *name) const;

    QString m_section;
    std::unique_ptr<QSettings> m_settings; // reads, and holds the file open for the pass
    QList<std::pair<QString, QString>> m_pending; // written by this pass, in order
};
