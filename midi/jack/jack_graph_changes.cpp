// Counting the graph's changes, and waking whoever waits for one.
#include "midi/jack/jack_graph_changes.h"

namespace ferd {

std::uint64_t CJackGraphChanges::Count() const {
    std::lock_guard lock(m_Mutex);
    return m_nChanges;
}

bool CJackGraphChanges::WaitForChange(std::uint64_t seen,
                                      std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(m_Mutex);
    const auto changed = [this, seen] { return m_nChanges != seen; };
    if (!limit) {
        m_Changed.wait(lock, changed);
        return true;
    }
    return m_Changed.wait_for(lock, *limit, changed);
}

bool CJackGraphChanges::WaitUntil(const std::function<bool()>& done,
                                  std::chrono::steady_clock::time_point giveUp) {
    for (;;) {
        // Counted before the look: a change told after it ends the wait that follows.
        const std::uint64_t seen = Count();
        if (done()) {
            return true;
        }
        std::unique_lock lock(m_Mutex);
        if (!m_Changed.wait_until(lock, giveUp, [this, seen] { return m_nChanges != seen; })) {
            lock.unlock();
            return done();
        }
    }
}

void CJackGraphChanges::Wake() {
    {
        std::lock_guard lock(m_Mutex);
        ++m_nChanges;
    }
    m_Changed.notify_all();
}

}  // namespace ferd
