#include "Logging.h"
#include "platform/SystemEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace SystemEvents {

namespace {

QString g_testBus;

const QString NetworkService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");

// NetworkManager's states (NMState): below "connected to a site", nothing of the service
// can be reached; 0 is "unknown", which may well reach it.
constexpr uint StateUnknown = 0;
constexpr uint StateConnectedSite = 60;

QDBusConnection bus()
{
    if (g_testBus.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(g_testBus, QStringLiteral("pelorin-system-bus ") + g_testBus);
}

} // namespace

void setBusForTesting(const QString &address)
{
    g_testBus = address;
}

std::unique_ptr<NetworkState> NetworkState::make()
{
    if (!bus().isConnected()) {
        qCInfo(lcPlatform) << "no system bus: the network's state is not watched";
        return nullptr;
    }
    return std::unique_ptr<NetworkState>(new NetworkState);
}

NetworkState::NetworkState()
{
    QDBusConnection connection = bus();
    if (!connection.connect(NetworkService, NetworkPath, NetworkService, QStringLiteral("StateChanged"), this,
                            SLOT(stateChanged(uint))))
        qCInfo(lcPlatform) << "the network service's state changes cannot be watched";
    // The state now, so that a network already down is known to be; until the answer
    // comes (or when none does: no network service) the state is unknown.
    QDBusMessage get = QDBusMessage::createMethodCall(
        NetworkService, NetworkPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << NetworkService << QStringLiteral("State");
    // Asked of a service that runs: a network service installed but not in use is not to
    // be started by the asking.
    get.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcPlatform) << "no state from the network service:" << reply.error().name();
            return;
        }
        // A change told meanwhile is newer.
        if (m_state == StateUnknown)
            m_state = reply.value().variant().toUInt();
        qCDebug(lcPlatform) << "network service state" << m_state;
    });
}

NetworkState::~NetworkState() = default;

bool NetworkState::isReachable() const
{
    return m_state == StateUnknown || m_state >= StateConnectedSite;
}

void NetworkState::stateChanged(uint state)
{
    const bool was = isReachable();
    const bool wasKnown = m_state != StateUnknown;
    m_state = state;
    qCInfo(lcPlatform) << "network service state now" << state;
    // A network that connects is news even when its state before was not known.
    if (isReachable() != was || (!wasKnown && state >= StateConnectedSite))
        emit reachabilityChanged(isReachable());
}

std::unique_ptr<WakeWatch> WakeWatch::make()
{
    if (!bus().isConnected()) {
        qCInfo(lcPlatform) << "no system bus: waking from sleep is not watched";
        return nullptr;
    }
    return std::unique_ptr<WakeWatch>(new WakeWatch);
}

WakeWatch::WakeWatch()
{
    // Told by the log-in manager before the machine sleeps (true) and after it has woken
    // (false); only the owner of its name is listened to.
    if (!bus().connect(LoginService, LoginPath, LoginManager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool))))
        qCInfo(lcPlatform) << "the log-in manager's sleep cannot be watched";
}

WakeWatch::~WakeWatch() = default;

void WakeWatch::prepareForSleep(bool sleeping)
{
    qCInfo(lcPlatform) << (sleeping ? "the machine goes to sleep" : "the machine has woken");
    if (!sleeping)
        emit wokeUp();
}

} // namespace SystemEvents
