#include "Logging.h"
#include "StartupShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// One argument of an Exec line, quoted as the desktop-entry format wants it: inside
// double quotes, ", `, $ and \ take a backslash; then the value's own escaping doubles
// every backslash, and a field code's % is written twice.
QString quotedExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Line breaks would end the value early; a name never needs them.
QString singleLine(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

// An entry of the same name in a folder of the whole system (XDG_CONFIG_DIRS, /etc/xdg):
// the user's own entry stands in for it, so removing ours alone would let that one start.
bool systemEntryExists(const QString &name, const QString &userEntry)
{
    const QStringList entries = QStandardPaths::locateAll(
        QStandardPaths::GenericConfigLocation, QStringLiteral("autostart/") + name + QStringLiteral(".desktop"));
    for (const QString &entry : entries) {
        if (QFileInfo(entry).absoluteFilePath() != QFileInfo(userEntry).absoluteFilePath())
            return true;
    }
    return false;
}

// The user's entry: one that starts `program`, or one that keeps an entry of the same name
// from starting (desktop sessions skip Hidden entries). GNOME's session and its start-up
// settings switch an entry off with X-GNOME-Autostart-enabled=false; the entry that starts
// says true, so turning the item on undoes whatever the desktop's settings left behind.
QString entryText(const QString &name, const QString &program, bool starts)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "%3"
                          "X-GNOME-Autostart-enabled=%4\n")
        .arg(singleLine(name), singleLine(quotedExecArgument(program)),
             starts ? QStringLiteral("Terminal=false\n") : QStringLiteral("Hidden=true\n"),
             starts ? QStringLiteral("true") : QStringLiteral("false"));
}

// Writes the user's entry, replacing one of that name, read-only or not. A failure is
// logged: the menu item has no way to tell the user.
void writeEntry(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcPlatform) << "cannot make the autostart folder for" << path;
        return;
    }
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform) << "cannot write the autostart entry" << path << file.errorString();
        return;
    }
    file.write(text.toUtf8());
    if (!file.commit())
        qCWarning(lcPlatform) << "cannot write the autostart entry" << path << file.errorString();
}

} // namespace

namespace Platform {

QString startupShortcutPath(const QString &name)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

void setStartupShortcut(bool enable, const QString &name, const QString &program)
{
    const QString path = startupShortcutPath(name);
    if (path.isEmpty()) {
        qCWarning(lcPlatform) << "no configuration folder: the autostart entry" << name << "is left as it is";
        return;
    }
    // Turned off, the entry goes; but where an entry of the same name exists for every user,
    // removing the user's own would uncover that one, and a hidden entry in its place is how a
    // user turns it off.
    if (enable || systemEntryExists(name, path)) {
        writeEntry(path, entryText(name, program, enable));
        return;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (!QFile::remove(path))
            qCWarning(lcPlatform) << "cannot remove the autostart entry" << path;
    }
}

} // namespace Platform
