// Counting cycles, and the hand-over of a wish for one between a waiter and the process thread.
#include "midi/jack/jack_cycle_count.h"

namespace ferd {

bool CJackCycleCount::Await(std::uint64_t cycle, std::chrono::steady_clock::time_point giveUp) {
    // The process thread posts once it has run that cycle, End at once; whoever takes the wish
    // back first (the waiter at its limit, or the poster) decides whether a post comes. Both
    // sides store, then load, sequentially consistent.
    m_nWanted.store(cycle);
    const auto withdraw = [this, cycle] {
        std::uint64_t wanted = cycle;
        if (!m_nWanted.compare_exchange_strong(wanted, 0)) {
            m_Reached.Wait();  // posted meanwhile: the post is taken
        }
    };
    if (m_nCycles.load() >= cycle || m_bEnded.load()) {
        withdraw();
        return m_nCycles.load() >= cycle;
    }
    if (!m_Reached.WaitFor(giveUp - std::chrono::steady_clock::now())) {
        withdraw();
    }
    return m_nCycles.load() >= cycle;
}

std::uint64_t CJackCycleCount::Tick() {
    // Sequentially consistent, as the waiter's store of its wish and its look at the count.
    const std::uint64_t cycle = m_nCycles.fetch_add(1) + 1;
    if (std::uint64_t wanted = m_nWanted.load();
        wanted != 0 && cycle >= wanted && m_nWanted.compare_exchange_strong(wanted, 0)) {
        m_Reached.Post();
    }
    return cycle;
}

void CJackCycleCount::End() {
    m_bEnded.store(true);
    if (m_nWanted.exchange(0) != 0) {
        m_Reached.Post();  // no cycle will come
    }
}

}  // namespace ferd
