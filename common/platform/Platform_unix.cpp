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
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <thread>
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

#ifdef __GLIBC__
namespace {

// Enough for the window's picture and its copy, the engine's drawing surface for the page
// and the composition's texture at the start (each 2–3 MiB at 900 × 760). A block of
// 32 MiB left 5 MiB more in use after the start; this one, about 2 MiB.
constexpr std::size_t StartUpBlock = std::size_t(16) << 20;
constexpr std::uintptr_t LargePage = std::uintptr_t(2) << 20;
// Above the block: for the start, large buffers come from the heap and nothing freed
// leaves it. (32 MiB is the highest threshold every 64-bit glibc takes.)
constexpr int StartUpMmapThreshold = 32 << 20;
constexpr int StartUpTrimThreshold = 64 << 20;
// glibc's own starting values, kept fixed afterwards.
constexpr int UsualMmapThreshold = 128 * 1024;
constexpr int UsualTrimThreshold = 128 * 1024;

// The block's part in large pages; written before the thread that touches it starts.
std::uintptr_t startUpPagesBegin = 0;
std::uintptr_t startUpPagesEnd = 0;
bool startUpMemoryPrepared = false;

} // namespace
#endif

void prepareStartUpMemory()
{
#ifdef __GLIBC__
    if (startUpMemoryPrepared)
        return;
    if (mallopt(M_MMAP_THRESHOLD, StartUpMmapThreshold) != 1 || mallopt(M_TRIM_THRESHOLD, StartUpTrimThreshold) != 1) {
        qCDebug(lcPlatform) << "The allocator keeps its thresholds: the start's memory is taken as it comes";
        return;
    }
    startUpMemoryPrepared = true;
    // Taken from the heap by this thread, so that it is this thread's heap that keeps it.
    char *block = static_cast<char *>(std::malloc(StartUpBlock));
    if (!block)
        return;
    startUpPagesBegin = (reinterpret_cast<std::uintptr_t>(block) + LargePage - 1) & ~(LargePage - 1);
    startUpPagesEnd = (reinterpret_cast<std::uintptr_t>(block) + StartUpBlock) & ~(LargePage - 1);
    // In large pages, one fault makes a whole one ready; without them the touches below
    // ready one small page each, and the rest comes as it would have.
    if (startUpPagesEnd <= startUpPagesBegin
        || madvise(reinterpret_cast<void *>(startUpPagesBegin), startUpPagesEnd - startUpPagesBegin, MADV_HUGEPAGE)
            != 0)
        startUpPagesBegin = startUpPagesEnd = 0;
    // The system may take a while to find a large page: not on the main thread. Freed
    // from there too, back into this heap, where the main thread's large buffers are
    // taken from it.
    std::thread([block] {
        for (std::uintptr_t page = startUpPagesBegin; page < startUpPagesEnd; page += LargePage)
            *reinterpret_cast<volatile char *>(page) = 0;
        std::free(block);
    }).detach();
#endif
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    if (startUpMemoryPrepared) {
        startUpMemoryPrepared = false;
        // Later small allocations in that range must not each bring in a large page.
        if (startUpPagesEnd > startUpPagesBegin)
            madvise(reinterpret_cast<void *>(startUpPagesBegin), startUpPagesEnd - startUpPagesBegin, MADV_NOHUGEPAGE);
        mallopt(M_TRIM_THRESHOLD, UsualTrimThreshold);
        mallopt(M_MMAP_THRESHOLD, UsualMmapThreshold);
    }
    // Returns the free pages inside the heap too, not only its free end.
    malloc_trim(0);
#endif
}

QString executableName(const QString &baseName)
{
    return baseName;
}

} // namespace Platform
