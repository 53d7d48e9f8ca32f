#include "net/SingleInstance.h"

#include "Logging.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>

namespace {

constexpr char ComeForward[] = "come-forward\n";

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_lock(name)
{
    // A fixed name beside the lock, so a later copy finds it: safe only in the lock's
    // private folder.
    const QString &folder = m_lock.folder();
    if (folder.isEmpty())
        return;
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
    if (!m_lock.tryLock())
        return false;
    if (m_socketPath.isEmpty())
        return true; // no private folder: the lock has said so in the log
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
        qCWarning(lcPlatform) << "The first copy of" << m_lock.name() << "cannot listen on" << m_socketPath << "-"
                              << m_server->errorString() << "- a later copy cannot bring it forward";
    return true;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine())
        return;
    // "come-forward", followed by the later start's activation token when its launcher
    // gave it one: on Wayland only a window that holds such a token may take the focus.
    const QByteArray line = socket->readLine();
    const QByteArray request(ComeForward, sizeof(ComeForward) - 2); // without the line end
    if (!line.endsWith('\n') || !line.startsWith(request))
        return;
    const QByteArray rest = line.mid(request.size()).trimmed();
    if (!rest.isEmpty() && !line.startsWith(request + ' '))
        return;
    m_activationToken = isActivationToken(rest) ? rest : QByteArray();
    socket->write("ok\n");
    socket->flush();
    if (m_holding) {
        m_held = true;
        qCDebug(lcPlatform) << "A later copy asked" << m_lock.name() << "to come forward; held until it can";
        return;
    }
    comeForward();
}

void SingleInstance::comeForward()
{
    // Qt's Wayland window reads the token from here when it asks to be activated.
    if (!m_activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", m_activationToken);
    m_activationToken.clear();
    emit comeForwardRequested();
}

bool SingleInstance::isActivationToken(const QByteArray &token)
{
    // Tokens are short printable words; anything else is not passed on.
    return !token.isEmpty() && token.size() <= 256
        && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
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
        comeForward();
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
    // The token this start was given goes to the first copy, whose window is the one to
    // be activated.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (isActivationToken(token))
        socket.write(QByteArray(ComeForward, sizeof(ComeForward) - 2) + ' ' + token + '\n');
    else
        socket.write(ComeForward);
    if (!socket.waitForBytesWritten(3000))
        return false;
    // Wait for the first copy's answer so that it has acted before this copy ends.
    return socket.waitForReadyRead(3000) && socket.readLine() == "ok\n";
}
