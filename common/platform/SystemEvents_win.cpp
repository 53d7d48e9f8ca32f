#include "Logging.h"
#include "platform/SystemEvents.h"

// Not watched on Windows yet (the network list manager and WM_POWERBROADCAST would tell):
// the notifier keeps to its clock and its retries there.
namespace SystemEvents {

void setBusForTesting(const QString &) { }

std::unique_ptr<NetworkState> NetworkState::make()
{
    qCInfo(lcPlatform) << "the network's state is not watched on this system";
    return nullptr;
}

NetworkState::NetworkState() = default;
NetworkState::~NetworkState() = default;

bool NetworkState::isReachable() const
{
    return true;
}

void NetworkState::stateChanged(uint) { }

std::unique_ptr<WakeWatch> WakeWatch::make()
{
    qCInfo(lcPlatform) << "waking from sleep is not watched on this system";
    return nullptr;
}

WakeWatch::WakeWatch() = default;
WakeWatch::~WakeWatch() = default;

void WakeWatch::prepareForSleep(bool) { }

} // namespace SystemEvents
