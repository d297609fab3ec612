// An auto-reset event: a signal releases one wait; a signal with nobody waiting stays pending and
// ends the next wait at once; several signals before one wait release that one wait only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ferd {

enum class WaitResult { Signalled, TimedOut };

class CAutoResetEvent {
public:
    CAutoResetEvent() = default;
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

    // Any thread.
    void Set();
    // Any thread. Drops a pending signal.
    void Reset();
    // Any thread. Waits on the steady clock for at most timeout.
    [[nodiscard]] WaitResult WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Signal;
    bool m_bSignalled = false;
};

}  // namespace ferd
