#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the per-user folders (settings, data, runtime) at a fresh temporary folder,
// so a test reads and writes a real settings file without touching the user's own.
// Create it before anything opens the settings store.
class UserSandbox
{
public:
    UserSandbox();

    QString path() const { return m_dir.path(); }
    QString configHome() const;
    QString settingsFile() const;

    // Writes the settings file by hand, as a user or an older version might have left
    // it. Each file gets a modification time of its own: the store re-reads a file only
    // when its size or time changed, and hand-written files follow each other within a
    // millisecond here. False when the file could not be written.
    bool writeSettingsFile(const QByteArray &iniText) const;

private:
    QTemporaryDir m_dir;
};
