// Auto-reset event on a mutex and a condition variable.
#include "platform/auto_reset_event.h"

namespace ferd {

// Keeps one flag under a mutex: Set raises it, and a wait that finds it raised lowers it under the
// same lock.
void CAutoResetEvent::Set() {
    {
        std::lock_guard lock(m_Mutex);
        m_bSignalled = true;
    }
    m_Signal.notify_one();
}

void CAutoResetEvent::Reset() {
    std::lock_guard lock(m_Mutex);
    m_bSignalled = false;
}

WaitResult CAutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_Mutex);
    // A wait of no time looks and returns: a timed wait of zero still costs a system call, and
    // the virtual clock asks millions of times.
    if (timeout <= std::chrono::milliseconds{0} && !m_bSignalled) {
        return WaitResult::TimedOut;
    }
    if (!m_Signal.wait_for(lock, timeout, [this] { return m_bSignalled; })) {
        return WaitResult::TimedOut;
    }
    m_bSignalled = false;
    return WaitResult::Signalled;
}

}  // namespace ferd
