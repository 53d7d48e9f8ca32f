/*
 * Redirects the XDG base directories to subfolders of a temporary folder that the object owns.
 * Settings files are written there with modification times that strictly increase.
 */
#include "UserSandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

UserSandbox::UserSandbox()
{
    const QString root = m_dir.path();
    for (const char *name : {"config", "data", "cache", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(name));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    // Owner-only access (0700) on the runtime folder, as the XDG base directory spec requires for
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString UserSandbox::configHome() const
{
    return m_dir.path() + QStringLiteral("/config");
}

QString UserSandbox::settingsFile() const
{
    return configHome() + QStringLiteral("/Pelorin Quenvel Kit.conf");
}

bool UserSandbox::writeSettingsFile(const QByteArray &iniText) const
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(iniText) != iniText.size()
        || !file.flush())
        return false;
    // One clock shared by every sandbox. It starts at the first write and moves forward one second
    // on each write, so two writes made within the same millisecond still get times a second
    // apart.
    static QDateTime stamp = QDateTime::currentDateTime();
    stamp = stamp.addSecs(1);
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}
