#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock half of the one-copy rule: a lock file named after the program in a folder
// that is this user's alone (Platform::privateRuntimeFolder), as the named mutex lives in
// the user's own namespace. A copy holds it from tryLock() until it ends; a lock left by a
// copy that died is taken over. It needs nothing but the core library, so a program that
// only has to keep a second copy out (the notifier) carries no sockets for it.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &name);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this copy holds the lock now (a stale lock of a dead copy is taken over).
    // Also true, with the reason in the log, when there is no private folder for the lock:
    // the program then runs without the one-copy rule rather than not at all.
    bool tryLock();

    // The private folder the lock lives in, without a trailing separator; empty when
    // there is none.
    const QString &folder() const { return m_folder; }
    const QString &name() const { return m_name; }

private:
    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};
