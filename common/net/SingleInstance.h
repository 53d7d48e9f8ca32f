#pragma once

#include "platform/InstanceLock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running copy per user that a later start can bring forward. The first copy holds
// the lock named after the program (InstanceLock) and listens on a local socket of the
// same name beside it, in a folder that is this user's alone; a later copy finds the lock
// taken and asks the first, through the socket, to come forward. Nothing else passes.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy (stale locks of a crashed copy are taken over).
    // Also true, with the reason in the log, when there is no private folder for the
    // lock: the program then runs without the one-copy rule rather than not at all.
    bool tryToBeFirst();

    // From a later copy: asks the first to come forward. False when it did not answer.
    bool askFirstToComeForward();

    // In the first copy, while it has no window to bring forward yet (start-up, the
    // first-run wizard, the log-in): requests to come forward wait from now on. They are
    // answered at once all the same, so a later copy ends without waiting.
    void holdRequests();
    // Delivers what waited since holdRequests(), several requests as one, and every
    // later request at once.
    void releaseRequests();

signals:
    // In the first copy: a later copy asked it to come forward.
    void comeForwardRequested();

private:
    void comeForward();
    static bool isActivationToken(const QByteArray &token);
    void answer(QLocalSocket *socket);

    InstanceLock m_lock;
    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    bool m_holding = false;
    bool m_held = false;
    QByteArray m_activationToken; // from the latest later start, until the window comes forward
};
