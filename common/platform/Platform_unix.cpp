#include "Logging.h"
#include "Platform.h"
#include "SettingsNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr mode_t PrivateFile = S_IRUSR | S_IWUSR; // 0600
constexpr mode_t PrivateFolder = S_IRWXU; // 0700
constexpr mode_t OthersRights = S_IRWXG | S_IRWXO;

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

// Whether `folder` is a folder (not a link to one) of this user's that nobody else may
// enter. The reason it is not goes to the log.
bool isPrivateFolder(const QByteArray &folder)
{
    struct stat status
    {
    };
    if (::lstat(folder.constData(), &status) != 0) {
        qCWarning(lcPlatform) << "The folder" << QFile::decodeName(folder) << "cannot be reached:" << lastError();
        return false;
    }
    const char *fault = nullptr;
    if (!S_ISDIR(status.st_mode))
        fault = "is not a folder";
    else if (status.st_uid != ::geteuid())
        fault = "belongs to another user";
    else if ((status.st_mode & OthersRights) != 0)
        fault = "is open to other users";
    if (!fault)
        return true;
    qCWarning(lcPlatform).noquote() << "The folder" << QFile::decodeName(folder) << fault << "and is not used";
    return false;
}

} // namespace

namespace Platform {

std::unique_ptr<QSettings> openSettingsKey()
{
    // $XDG_CONFIG_HOME/Pelorin Quenvel Kit.conf, one group per section.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(SettingsNames::Key));
}

// QSettings writes the whole file anew through a hidden temporary file that takes the old
// file's rights before anything is written into it, then puts it in the old one's place.
// So a file that is private before a write stays private through it and after it. Only a
// file that does not exist yet would be made with the rights the mask allows (0644 as a
// rule), so it is made here first, empty and private.
bool keepSettingsKeyPrivate(const QString &location)
{
    const QByteArray path = QFile::encodeName(location);
    if (!makePrivateFolders(QFile::encodeName(QFileInfo(location).absolutePath())))
        return false;

    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFile);
    if (file >= 0) {
        // Exactly 0600, whatever the mask for new files took away.
        if (::fchmod(file, PrivateFile) != 0)
            qCWarning(lcSettings) << "The rights of the new settings file" << location
                                  << "could not be set:" << lastError();
        ::close(file);
        return true;
    }
    if (errno != EEXIST) {
        qCWarning(lcSettings) << "The settings file" << location << "could not be made:" << lastError();
        return false;
    }

    struct stat status
    {
    };
    if (::stat(path.constData(), &status) != 0) {
        qCWarning(lcSettings) << "The settings file" << location << "cannot be reached:" << lastError();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        qCWarning(lcSettings) << "The settings file" << location << "is not a file";
        return false;
    }
    if ((status.st_mode & OthersRights) == 0)
        return true;
    // A file that others may read (0644 from an earlier version, or from a copy) keeps the
    // owner's rights and loses everyone else's before the write puts anything in it.
    if (::chmod(path.constData(), status.st_mode & S_IRWXU) != 0) {
        qCWarning(lcSettings) << "The settings file" << location
                              << "is open to other users and could not be closed to them:" << lastError();
        return false;
    }
    qCDebug(lcSettings) << "The settings file" << location << "was open to other users; now only its owner's";
    return true;
}

bool settingsKeyHasRoom(const QString &location, qint64 addedBytes)
{
    const QFileInfo file(location);
    struct statvfs volume
    {
    };
    if (::statvfs(QFile::encodeName(file.absolutePath()).constData(), &volume) != 0) {
        // Nothing to judge by: the write itself will tell.
        qCDebug(lcSettings) << "The room left for the settings file" << location << "is unknown:" << lastError();
        return true;
    }
    const qint64 block = qint64(volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize);
    const qint64 left = qint64(volume.f_bavail) * block;
    // The new file beside the old one, QSettings' lock file, and a block for the folder.
    const qint64 newFile = file.size() + addedBytes;
    const qint64 needed = ((newFile + block - 1) / block + 2) * block;
    if (left >= needed)
        return true;
    qCWarning(lcSettings) << "The settings file" << location << "was left as it was: the disk has" << left
                          << "bytes left, and writing it anew needs" << needed;
    return false;
}

QString applicationDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString privateRuntimeFolder()
{
    // The session's own runtime folder ($XDG_RUNTIME_DIR), when the session has one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(QFile::encodeName(runtime)))
        return QDir::cleanPath(runtime);

    // Else a folder of this user's own beside everyone else's in the temporary folder. Its
    // name is known to all, so one that is there already may have been planted: it is
    // used only when it passes the same checks.
    const QString own = QDir::tempPath() + QStringLiteral("/pelorin-") + QString::number(::geteuid());
    const QByteArray path = QFile::encodeName(own);
    if (::mkdir(path.constData(), PrivateFolder) == 0) {
        if (::chmod(path.constData(), PrivateFolder) != 0) // the mask may have taken the owner's rights
            qCWarning(lcPlatform) << "The rights of the folder" << own << "could not be set:" << lastError();
    } else if (errno != EEXIST) {
        qCWarning(lcPlatform) << "The folder" << own << "could not be made:" << lastError();
        return {};
    }
    if (!isPrivateFolder(path))
        return {};
    return own;
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    // Returns the free pages inside the heap too, not only its free end.
    malloc_trim(0);
#endif
}

QString executableName(const QString &baseName)
{
    return baseName;
}

} // namespace Platform
