#include "SingleInstance.h"

#include "Logging.h"
#include "Platform.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr char ComeForward[] = "come-forward\n";

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
    // Fixed names, so a later copy finds them: safe only in a folder no one else can
    // plant anything in, as the named mutex lives in the user's own namespace.
    const QString folder = Platform::privateRuntimeFolder();
    if (folder.isEmpty())
        return;
    m_lockPath = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
#ifdef Q_OS_WIN
    m_socketPath = name; // a named pipe in the session's own namespace
#else
    m_socketPath = folder + QLatin1Char('/') + name + QStringLiteral(".socket");
#endif
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::tryToBeFirst()
{
    if (m_lockPath.isEmpty()) {
        qCWarning(lcPlatform) << "No private folder for the lock of" << m_name
                              << "- this copy runs without the one-copy rule";
        return true;
    }
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A lock whose owner has died is stale at once; QLockFile checks the process.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath); // left behind by a copy that crashed
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
    if (!m_server->listen(m_socketPath))
        qCWarning(lcPlatform) << "The first copy of" << m_name << "cannot listen on" << m_socketPath << "-"
                              << m_server->errorString() << "- a later copy cannot bring it forward";
    return true;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine() || socket->readLine() != ComeForward)
        return;
    socket->write("ok\n");
    socket->flush();
    if (m_holding) {
        m_held = true;
        qCDebug(lcPlatform) << "A later copy asked" << m_name << "to come forward; held until it can";
        return;
    }
    emit comeForwardRequested();
}

void SingleInstance::holdRequests()
{
    m_holding = true;
}

void SingleInstance::releaseRequests()
{
    m_holding = false;
    if (m_held) {
        m_held = false;
        emit comeForwardRequested();
    }
}

bool SingleInstance::askFirstToComeForward()
{
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(3000))
        return false;
    socket.write(ComeForward);
    if (!socket.waitForBytesWritten(3000))
        return false;
    // Wait for the first copy's answer so that it has acted before this copy ends.
    return socket.waitForReadyRead(3000) && socket.readLine() == "ok\n";
}
