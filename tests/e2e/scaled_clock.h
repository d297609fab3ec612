// Waits and pauses that last a fraction of their nominal time: an update whose device has gone
// runs into its time-outs in seconds instead of minutes.
#pragma once

#include <chrono>

#include "engine/clock.h"

namespace ferd::test {

class CScaledClock : public IClock {
public:
    explicit CScaledClock(int divisor) : m_nDivisor(divisor) {}
    WaitResult WaitForEvent(CAutoResetEvent& event, std::chrono::milliseconds timeout) override;
    void Pause(std::chrono::milliseconds duration) override;

private:
    int m_nDivisor;
};

}  // namespace ferd::test
