#pragma once

#include <QObject>

// What the system knows of the network: whether the servers could be reached now, and
// when that changes. The programs ask it only after a request has reached nothing, to know
// whether to wait for the network or to try again on a timer. Each program has its own
// source (the client Qt's network information, the notifier the system's network service
// over D-Bus); tests put a source of their own in its place.
class Reachability : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Reachability() override;

    // False only when the system is sure nothing outside can be reached: not when it
    // cannot tell.
    virtual bool isReachable() const = 0;

signals:
    void reachabilityChanged(bool reachable);
};
