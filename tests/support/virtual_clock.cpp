/*
 * Keeps virtual time as a number that moves without any real waiting. Scheduled actions lie in a
 * map ordered by due time; both waits and Pause work through it with RunNextBefore, which runs
 * each action on the calling thread. A wait looks for its signal before each action, so an action
 * that raises it ends the wait early.
 */
#include "tests/support/virtual_clock.h"

#include <utility>

namespace ferd::test {

void CVirtualClock::Schedule(Duration delay, std::function<void()> action) {
    // The sequence number breaks ties, so actions due at the same millisecond run in scheduling
    // order.
    m_Actions.emplace(std::make_pair(m_Now + delay, m_nSequence++), std::move(action));
}

bool CVirtualClock::RunNextBefore(Duration deadline) {
    if (m_Actions.empty() || m_Actions.begin()->first.first > deadline) {
        return false;
    }
    // Taken out of the map before it runs, so the action may itself schedule more.
    auto node = m_Actions.extract(m_Actions.begin());
    m_Now = std::max(m_Now, node.key().first);
    node.mapped()();
    return true;
}

WaitResult CVirtualClock::WaitForEvent(CAutoResetEvent& event, Duration timeout) {
    ++m_nWaits;
    const Duration deadline = m_Now + timeout;
    for (;;) {
        // A wait of no time: takes a pending signal, never blocks the virtual time.
        if (event.WaitFor(std::chrono::milliseconds{0}) == WaitResult::Signalled) {
            return WaitResult::Signalled;
        }
        if (!RunNextBefore(deadline)) {
            m_TimedOut += deadline - m_Now;
            m_Now = deadline;
            return WaitResult::TimedOut;
        }
    }
}

bool CVirtualClock::Wait(std::chrono::microseconds timeout, const WaitStep& step) {
    // Rounded up: 1500 microseconds wait until now + 2 ms.
    const Duration deadline = m_Now + std::chrono::ceil<Duration>(timeout);
    for (;;) {
        if (step(std::chrono::microseconds{0})) {
            return true;
        }
        if (!RunNextBefore(deadline)) {
            m_Now = deadline;
            return step(std::chrono::microseconds{0});
        }
    }
}

void CVirtualClock::Pause(Duration duration) {
    const Duration until = m_Now + duration;
    while (RunNextBefore(until)) {
    }
    m_Paused += duration;
    m_Now = until;
}

}  // namespace ferd::test
