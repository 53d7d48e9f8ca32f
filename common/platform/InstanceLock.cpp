#include "InstanceLock.h"

#include "Logging.h"
#include "Platform.h"

#include <QLockFile>

InstanceLock::InstanceLock(const QString &name)
    : m_name(name)
    // A fixed name, so a later copy finds it: safe only in a folder no one else can plant
    // anything in.
    , m_folder(Platform::privateRuntimeFolder())
{
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (m_lock)
        return true;
    if (m_folder.isEmpty()) {
        qCWarning(lcPlatform) << "No private folder for the lock of" << m_name
                              << "- this copy runs without the one-copy rule";
        return true;
    }
    auto lock = std::make_unique<QLockFile>(m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock"));
    // A lock whose owner has died is stale at once; QLockFile checks the process.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // Held by a running copy is the usual answer; anything else is worth a line, as
        // this copy ends all the same.
        if (lock->error() != QLockFile::LockFailedError)
            qCWarning(lcPlatform) << "The lock of" << m_name << "cannot be taken:" << lock->error();
        return false;
    }
    m_lock = std::move(lock);
    return true;
}
