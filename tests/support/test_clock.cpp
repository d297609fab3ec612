// The window tests' clock: polls the event in short slices so that expiry is noticed.
#include "tests/support/test_clock.h"

namespace ferd::test {

WaitResult CTestClock::WaitForEvent(CAutoResetEvent& event, std::chrono::milliseconds) {
    for (;;) {
        if (event.WaitFor(std::chrono::milliseconds{2}) == WaitResult::Signalled) {
            return WaitResult::Signalled;
        }
        if (m_bExpire.load()) {
            ++m_nTimeOuts;
            return WaitResult::TimedOut;
        }
    }
}

void CTestClock::Pause(std::chrono::milliseconds) {}

}  // namespace ferd::test
