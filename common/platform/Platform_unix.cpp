#include "Logging.h"
#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

constexpr mode_t PrivateFolder = S_IRWXU; // 0700
constexpr mode_t OthersRights = S_IRWXG | S_IRWXO;

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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

void presetEngineEnvironment()
{
    // A graphics driver's option the engine sets to "true" as it starts, from the main
    // thread while the application's, the log-in's and the graphics' threads run.
    const char driverOption[] = "force_s3tc_enable";
    if (!qEnvironmentVariableIsSet(driverOption))
        qputenv(driverOption, "true");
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
