#pragma once

#include "Reachability.h"

// A network the test turns off and on: what the system would tell, told at once.
class FakeReachability : public Reachability
{
    Q_OBJECT

public:
    explicit FakeReachability(bool reachable)
        : m_reachable(reachable)
    {
    }

    bool isReachable() const override { return m_reachable; }

    void set(bool reachable)
    {
        m_reachable = reachable;
        emit reachabilityChanged(reachable);
    }

private:
    bool m_reachable;
};
