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
#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <thread>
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

// A developer weighing the start's measures may switch some off for one run
// (PELORIN_START_WITHOUT=large-pages,thresholds): read once, as the start's memory is readied.
bool withoutLargePages = false;
bool withoutThresholds = false;

bool startWithout(const QByteArray &list, const char *measure)
{
    const QList<QByteArray> names = list.split(',');
    return std::any_of(names.cbegin(), names.cend(),
                       [measure](const QByteArray &name) { return name.trimmed() == measure; });
}

void readStartWithout()
{
    const QByteArray list = qgetenv("PELORIN_START_WITHOUT");
    if (list.isEmpty())
        return;
    withoutLargePages = startWithout(list, "large-pages");
    withoutThresholds = startWithout(list, "thresholds");
    if (withoutLargePages)
        qCInfo(lcPlatform) << "Start without large pages: no block of the heap is readied for the start";
    if (withoutThresholds)
        qCInfo(lcPlatform) << "Start without the allocator's start thresholds: glibc keeps its own, which move"
                           << "with what is freed";
}

} // namespace
#endif

void prepareStartUpMemory()
{
#ifdef __GLIBC__
    if (startUpMemoryPrepared)
        return;
    readStartWithout();
    // Any threshold set by hand ends glibc's moving ones for the rest of the run: without
    // them, none is touched, here or when the memory goes back.
    if (!withoutThresholds
        && (mallopt(M_MMAP_THRESHOLD, StartUpMmapThreshold) != 1
            || mallopt(M_TRIM_THRESHOLD, StartUpTrimThreshold) != 1)) {
        qCDebug(lcPlatform) << "The allocator keeps its thresholds: the start's memory is taken as it comes";
        return;
    }
    startUpMemoryPrepared = true;
    if (withoutLargePages)
        return;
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
        // Without the start's thresholds the block was a mapping of its own, already given
        // back when it was freed, and glibc's thresholds are still its own.
        if (!withoutThresholds) {
            // Later small allocations in that range must not each bring in a large page.
            if (startUpPagesEnd > startUpPagesBegin)
                madvise(reinterpret_cast<void *>(startUpPagesBegin), startUpPagesEnd - startUpPagesBegin,
                        MADV_NOHUGEPAGE);
            mallopt(M_TRIM_THRESHOLD, UsualTrimThreshold);
            mallopt(M_MMAP_THRESHOLD, UsualMmapThreshold);
        }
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
