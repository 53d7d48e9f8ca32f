#pragma once

#include "Reachability.h"

#include <QObject>
#include <QString>

#include <memory>

// What the system tells of the machine, for the notifier, which must not load Qt Network:
// whether its network is up (here NetworkManager, over the system bus) and when it wakes
// from sleep (here logind). Where the system has no such service, or no system bus, make()
// gives null and the notifier keeps to its clock.
namespace SystemEvents {

// The network as the system's network service tells it.
class NetworkState : public Reachability
{
    Q_OBJECT

public:
    static std::unique_ptr<NetworkState> make();
    ~NetworkState() override;

    bool isReachable() const override;

private slots:
    void stateChanged(uint state);

private:
    NetworkState();

    uint m_state = 0; // unknown until the service has told it
};

// The machine's waking from sleep: timers that slept with it are late.
class WakeWatch : public QObject
{
    Q_OBJECT

public:
    static std::unique_ptr<WakeWatch> make();
    ~WakeWatch() override;

signals:
    void wokeUp();

private slots:
    void prepareForSleep(bool sleeping);

private:
    WakeWatch();
};

// Tests put a bus of their own, with their own stand-ins for those services, in place of
// the system bus (empty: the system bus again). Before make().
void setBusForTesting(const QString &address);

} // namespace SystemEvents
