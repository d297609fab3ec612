// The scaled clock's waits and pauses.
#include "tests/e2e/scaled_clock.h"

#include <thread>

namespace ferd::test {

WaitResult CScaledClock::WaitForEvent(CAutoResetEvent& event, std::chrono::milliseconds timeout) {
    return event.WaitFor(timeout / m_nDivisor);
}

void CScaledClock::Pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration / m_nDivisor);
}

}  // namespace ferd::test
