// A clock for window and session tests, where real threads run: waits end at a signal as usual
// but never time out on their own, so a slow machine can't fail a test; a test makes them time
// out on purpose. Pauses cost nothing.
#pragma once

#include <atomic>
#include <chrono>

#include "engine/clock.h"

namespace ferd::test {

class CTestClock : public IClock {
public:
    // Worker thread.
    WaitResult WaitForEvent(CAutoResetEvent& event, std::chrono::milliseconds timeout) override;
    // Worker thread.
    void Pause(std::chrono::milliseconds duration) override;

    // Any thread. While set, a wait with no signal pending times out at once.
    void SetTimeOutsExpire(bool expire) { m_bExpire.store(expire); }
    // Any thread. How many waits have timed out.
    [[nodiscard]] int TimeOuts() const { return m_nTimeOuts.load(); }
    // A port's wait: as on the steady clock, and told in BackendWaited.
    bool Wait(std::chrono::microseconds timeout, const WaitStep& step) override {
        m_BackendWaited.fetch_add(timeout.count());
        return step(timeout);
    }
    // Any thread. The time that the ports' waits were given, in all.
    [[nodiscard]] std::chrono::microseconds BackendWaited() const {
        return std::chrono::microseconds{m_BackendWaited.load()};
    }

private:
    std::atomic<bool> m_bExpire{false};
    std::atomic<int> m_nTimeOuts{0};
    std::atomic<std::chrono::microseconds::rep> m_BackendWaited{0};
};

}  // namespace ferd::test
