#include "Logging.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSettings>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The settings file holds the member's account: a write that went wrong must leave the
// file as it was, never cut off or empty. QSettings alone does not promise that here: on
// a disk that fills during its write it can put a cut-off file in the old one's place and
// report success. So the whole new file is made beside the real one, flushed, read back
// and checked, and only then put in the old one's place, in one step.

namespace {

constexpr mode_t PrivateFile = S_IRUSR | S_IWUSR; // 0600
constexpr mode_t PrivateFolder = S_IRWXU; // 0700
// How long a write waits for the other program's write to end, and after how long a lock
// nobody holds any more (its program died) is taken over.
constexpr int LockWaitMs = 10000;
constexpr int StaleLockMs = 30000;

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes the folders missing on the way to `folder`, each open to this user only. Folders
// that exist already are left as they are: they are the user's own business.
bool makePrivateFolders(const QByteArray &folder)
{
    struct stat status
    {
    };
    if (::stat(folder.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
        qCWarning(lcSettings) << "The settings folder" << QFile::decodeName(folder) << "is not a folder";
        return false;
    }
    if (errno != ENOENT) {
        qCWarning(lcSettings) << "The settings folder" << QFile::decodeName(folder)
                              << "cannot be reached:" << lastError();
        return false;
    }
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0 && !makePrivateFolders(folder.left(slash)))
        return false;
    if (::mkdir(folder.constData(), PrivateFolder) != 0) {
        if (errno == EEXIST)
            return true; // the other program made it meanwhile
        qCWarning(lcSettings) << "The settings folder" << QFile::decodeName(folder)
                              << "could not be made:" << lastError();
        return false;
    }
    // The mask for new files may have taken the owner's own rights too.
    if (::chmod(folder.constData(), PrivateFolder) != 0)
        qCWarning(lcSettings) << "The settings folder" << QFile::decodeName(folder)
                              << "was made, but its rights could not be set:" << lastError();
    return true;
}

// The file a settings path stands for: links followed, a dangling one included (its
// target is where the file will be made). Empty when the links go round in a circle.
QString realFile(const QString &location)
{
    QString path = QFileInfo(location).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray encoded = QFile::encodeName(path);
        struct stat status
        {
        };
        if (::lstat(encoded.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size())
            return path;
        target.truncate(length);
        path = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(QFile::decodeName(target)));
    }
    qCWarning(lcSettings) << "The settings file" << location << "is a link that leads nowhere";
    return {};
}

bool writeAll(int file, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

bool syncFile(const QByteArray &path, int flags)
{
    const int file = ::open(path.constData(), flags | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool synced = ::fsync(file) == 0 || errno == EINVAL; // a folder some systems cannot sync
    return ::close(file) == 0 && synced;
}

// Every value of every section, as a QSettings reads them.
QMap<QString, QVariant> allValues(QSettings &settings)
{
    QMap<QString, QVariant> values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

} // namespace

namespace SettingsFile {

std::unique_ptr<QSettings> openKey()
{
    // $XDG_CONFIG_HOME/Pelorin Quenvel Kit.conf, one group per section.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(SettingsNames::Key));
}

bool writeSection(const QString &section, const QList<std::pair<QString, QString>> &values)
{
    const QString location = openKey()->fileName();
    const QString target = realFile(location);
    if (target.isEmpty())
        return false;
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    if (!makePrivateFolders(QFile::encodeName(folder)))
        return false;

    // One writer at a time, the other program and QSettings itself included: both take
    // this lock beside the path the programs know.
    QLockFile lock(QFileInfo(location).absoluteFilePath() + QStringLiteral(".lock"));
    lock.setStaleLockTime(StaleLockMs);
    if (!lock.tryLock(LockWaitMs)) {
        qCWarning(lcSettings) << "The settings file" << location << "was left as it was: it could not be locked"
                              << "(" << int(lock.error()) << ")";
        return false;
    }

    // What the file holds now, to be written anew with this pass's values in it.
    QByteArray current;
    {
        struct stat status
        {
        };
        const QByteArray encoded = QFile::encodeName(target);
        if (::stat(encoded.constData(), &status) == 0) {
            if (!S_ISREG(status.st_mode)) {
                qCWarning(lcSettings) << "The settings file" << target << "is not a file";
                return false;
            }
            QFile file(target);
            if (!file.open(QIODevice::ReadOnly)) {
                qCWarning(lcSettings) << "The settings file" << target << "cannot be read:" << file.errorString();
                return false;
            }
            current = file.readAll();
            if (current.size() != status.st_size) {
                qCWarning(lcSettings) << "The settings file" << target << "could not be read whole";
                return false;
            }
        } else if (errno != ENOENT) {
            qCWarning(lcSettings) << "The settings file" << target << "cannot be reached:" << lastError();
            return false;
        }
    }

    // The new file, beside the real one so that it can take its place in one step: made
    // private from its first byte, whatever the mask for new files allows.
    QByteArray newPath = QFile::encodeName(folder + QStringLiteral("/.") + targetInfo.fileName()) + ".XXXXXX";
    const int file = ::mkostemp(newPath.data(), O_CLOEXEC);
    if (file < 0) {
        qCWarning(lcSettings) << "The settings file" << target
                              << "was left as it was: no new file beside it:" << lastError();
        return false;
    }
    const QByteArray checkPath = newPath + ".check";
    auto cleanUp = qScopeGuard([&] {
        ::unlink(newPath.constData());
        ::unlink(checkPath.constData());
    });
    const bool copied = ::fchmod(file, PrivateFile) == 0 && writeAll(file, current);
    const QString copyError = lastError();
    if (::close(file) != 0 || !copied) {
        qCWarning(lcSettings) << "The settings file" << target
                              << "was left as it was: the new file could not be written:" << copyError;
        return false;
    }

    // QSettings puts the values in, in its own format, as it reads it back.
    const QString newFile = QFile::decodeName(newPath);
    QMap<QString, QVariant> written;
    {
        QSettings writer(newFile, QSettings::IniFormat);
        writer.beginGroup(section);
        for (const auto &[name, value] : values)
            writer.setValue(name, value);
        writer.endGroup();
        writer.sync();
        // A complaint about lines that are not settings only says they were left out.
        if (writer.status() == QSettings::AccessError) {
            qCWarning(lcSettings) << "The settings file" << target
                                  << "was left as it was: the new file could not be written";
            return false;
        }
        written = allValues(writer);
    }
    // Read back by a reader of its own (QSettings keeps what it wrote under the file's name,
    // so under another name for the same file), it must hold every value: a file cut short
    // by a full disk does not.
    if (::link(newPath.constData(), checkPath.constData()) != 0) {
        qCWarning(lcSettings) << "The settings file" << target
                              << "was left as it was: the new file cannot be checked:" << lastError();
        return false;
    }
    {
        QSettings reader(QFile::decodeName(checkPath), QSettings::IniFormat);
        if (reader.status() != QSettings::NoError || allValues(reader) != written) {
            qCWarning(lcSettings) << "The settings file" << target
                                  << "was left as it was: the new file did not read back whole (is the disk full?)";
            return false;
        }
    }
    ::unlink(checkPath.constData());
    // QSettings wrote the new file anew under its name: its rights again, and onto the disk.
    if (::chmod(newPath.constData(), PrivateFile) != 0 || !syncFile(newPath, O_RDONLY)) {
        qCWarning(lcSettings) << "The settings file" << target
                              << "was left as it was: the new file could not be kept:" << lastError();
        return false;
    }
    if (::rename(newPath.constData(), QFile::encodeName(target).constData()) != 0) {
        qCWarning(lcSettings) << "The settings file" << target
                              << "was left as it was: the new file could not take its place:" << lastError();
        return false;
    }
    cleanUp.dismiss();
    // The new name is kept through a power cut only once the folder is on the disk too.
    if (!syncFile(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY))
        qCDebug(lcSettings) << "The settings folder" << folder << "could not be flushed:" << lastError();
    return true;
}

} // namespace SettingsFile
