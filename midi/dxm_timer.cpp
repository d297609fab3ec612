// The millisecond timer: one thread per running timer, sleeping on the steady clock between ticks.
#include "midi/dxm_timer.h"

#include <chrono>
#include <system_error>

namespace ferd {

CDxMTimer::~CDxMTimer() {
    Stop();
    if (m_Thread.joinable()) {
        // Destroyed from its own tick: the thread ends after the tick, unjoined.
        m_Thread.detach();
    }
}

std::uint32_t CDxMTimer::Start(std::uint32_t periodMs, Callback callback, void* user) {
    Stop();
    if (periodMs == 0 || m_Thread.joinable()) {
        return 0;  // joinable here only when called from a tick of this timer
    }
    std::uint32_t id = ++m_nLastId;
    if (id == 0) {
        id = ++m_nLastId;
    }
    {
        // Held until m_Thread is set: the new thread takes the lock before its first tick.
        std::lock_guard lock(m_Mutex);
        m_bStopping = false;
        try {
            m_Thread = std::thread(&CDxMTimer::Run, this, id, periodMs, callback, user);
        } catch (const std::system_error&) {
            return 0;
        }
    }
    m_nTimerId = id;
    return id;
}

bool CDxMTimer::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        m_bStopping = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) {
        m_Thread.join();
    }
    m_nTimerId = 0;
    return true;
}

void CDxMTimer::Run(std::uint32_t timerId, std::uint32_t periodMs, Callback callback, void* user) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs);
    auto due = Clock::now() + period;
    std::unique_lock lock(m_Mutex);
    for (;;) {
        if (m_Wake.wait_until(lock, due, [this] { return m_bStopping; })) {
            return;
        }
        lock.unlock();
        if (callback != nullptr) {
            callback(timerId, user);
        } else {
            OnTick();
        }
        lock.lock();
        // A tick that ran long makes the next one late, never a burst of ticks to catch up.
        due += period;
        const auto now = Clock::now();
        if (due < now) {
            due = now;
        }
    }
}

}  // namespace ferd
