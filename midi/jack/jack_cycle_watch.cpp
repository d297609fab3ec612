// The cycle watch: a look at the count of cycles every kJackStallLook, since no callback of the
// server comes while it stands still.
#include "midi/jack/jack_cycle_watch.h"

#include <system_error>

namespace ferd {

CJackCycleWatch::CJackCycleWatch(std::function<std::uint64_t()> cycles,
                                 std::function<void()> stalled, std::chrono::milliseconds limit,
                                 std::chrono::milliseconds look)
    : m_Cycles(std::move(cycles)), m_Stalled(std::move(stalled)), m_Limit(limit), m_Look(look) {
    try {
        m_Thread = std::thread(&CJackCycleWatch::Watch, this);
    } catch (const std::system_error&) {
        // Without a thread no stall is told; the update's own limits still hold.
    }
}

CJackCycleWatch::~CJackCycleWatch() {
    {
        const std::lock_guard lock(m_Mutex);
        m_bStopping = true;
    }
    m_Stop.notify_all();
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
}

std::chrono::milliseconds CJackCycleWatch::StalledTime() const {
    const std::lock_guard lock(m_Mutex);
    return m_Past + m_Running;
}

void CJackCycleWatch::Watch() {
    std::uint64_t seen = m_Cycles();
    Clock::time_point lastCycle = Clock::now();
    bool told = false;
    std::unique_lock lock(m_Mutex);
    while (!m_Stop.wait_for(lock, m_Look, [this] { return m_bStopping; })) {
        const std::uint64_t cycles = m_Cycles();
        const Clock::time_point now = Clock::now();
        if (cycles != seen) {
            // A cycle ran: a stall, if one was running, has ended.
            seen = cycles;
            lastCycle = now;
            m_Past += m_Running;
            m_Running = std::chrono::milliseconds{0};
            told = false;
            continue;
        }
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastCycle);
        if (gap < m_Limit) {
            continue;
        }
        m_Running = gap;
        if (!told) {
            told = true;
            lock.unlock();
            if (m_Stalled) {
                m_Stalled();
            }
            lock.lock();
        }
    }
}

}  // namespace ferd
