#pragma once

#include "Reachability.h"

#include <memory>

// The network as Qt's network information tells it (on Linux NetworkManager's view, or
// GLib's network monitor, which watches the routes). Qt Network, so the client only: the
// notifier has its own (SystemEvents).
class SystemReachability : public Reachability
{
    Q_OBJECT

public:
    // Null when no back end of this system tells whether the network is there.
    static std::unique_ptr<SystemReachability> make();
    ~SystemReachability() override;

    bool isReachable() const override;

private:
    SystemReachability();
};
