// A clock for single-threaded engine tests: waits and pauses advance virtual time at once,
// running the actions scheduled on the way (replies of a simulated device, an abort).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "engine/clock.h"

namespace ferd::test {

class CVirtualClock : public IClock {
public:
    using Duration = std::chrono::milliseconds;

    WaitResult WaitForEvent(CAutoResetEvent& event, Duration timeout) override;
    void Pause(Duration duration) override;
    // A backend's wait: step never blocks; the time passes here, running the actions due, until
    // step sees what it waits for or the timeout (rounded up to a millisecond) has passed.
    bool Wait(std::chrono::microseconds timeout, const WaitStep& step) override;

    // Runs action when virtual time reaches now + delay (in scheduling order among equals).
    void Schedule(Duration delay, std::function<void()> action);
    [[nodiscard]] Duration Now() override { return m_Now; }
    // Total time spent in waits that timed out, and in pauses.
    [[nodiscard]] Duration TimedOutWaiting() const { return m_TimedOut; }
    [[nodiscard]] Duration Paused() const { return m_Paused; }
    [[nodiscard]] int Waits() const { return m_nWaits; }

private:
    // Runs the earliest action due at or before deadline; false when there is none.
    bool RunNextBefore(Duration deadline);

    Duration m_Now{0};
    Duration m_TimedOut{0};
    Duration m_Paused{0};
    int m_nWaits = 0;
    std::uint64_t m_nSequence = 0;
    std::multimap<std::pair<Duration, std::uint64_t>, std::function<void()>> m_Actions;
};

}  // namespace ferd::test
