#include "SystemReachability.h"

#include "Logging.h"

#include <QNetworkInformation>

namespace {

// A network of the local link alone reaches no server of the service; one that cannot
// tell may well.
bool reachableIn(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected
        && reachability != QNetworkInformation::Reachability::Local;
}

} // namespace

std::unique_ptr<SystemReachability> SystemReachability::make()
{
    // Loaded only once a log-in has reached nothing: most starts never need it.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcClient) << "no network information on this system: retries go by the clock";
        return nullptr;
    }
    qCInfo(lcClient) << "network information from" << QNetworkInformation::instance()->backendName();
    return std::unique_ptr<SystemReachability>(new SystemReachability);
}

SystemReachability::SystemReachability()
{
    // Told only when it changes what a request could reach (not from a site's network to
    // the internet, say).
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this, reachable = isReachable()](QNetworkInformation::Reachability reachability) mutable {
                qCInfo(lcClient) << "network reachability now" << reachability;
                if (reachableIn(reachability) == reachable)
                    return;
                reachable = !reachable;
                emit reachabilityChanged(reachable);
            });
}

SystemReachability::~SystemReachability() = default;

bool SystemReachability::isReachable() const
{
    return reachableIn(QNetworkInformation::instance()->reachability());
}
