// The process cycles a JACK server has run for one client of ours, and a wait for a numbered one.
// Depends on nothing of libjack.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "midi/jack/rt_semaphore.h"

namespace ferd {

// One cycle of the server as a client saw it: its number among the client's cycles (from 1) and
// its time, from its process callback's start to one period later (microseconds, jack_get_time).
struct JackCycle {
    std::uint64_t number = 0;
    std::uint64_t startMicros = 0;
    std::uint64_t endMicros = 0;
};

class CJackCycleCount {
public:
    // Any thread. How many cycles have run.
    [[nodiscard]] std::uint64_t Count() const { return m_nCycles.load(std::memory_order_acquire); }
    // One thread at a time, not JACK's. Waits until the cycle numbered cycle has run: false when
    // giveUp passed first or no cycle will come (End).
    [[nodiscard]] bool Await(std::uint64_t cycle, std::chrono::steady_clock::time_point giveUp);

    // JACK's process thread, at each cycle's start: counts it and returns its number.
    std::uint64_t Tick();
    // Any thread (the server shut the client down): no cycle will come; a waiter returns now.
    void End();

private:
    std::atomic<std::uint64_t> m_nCycles{0};  // counted on the process thread
    std::atomic<bool> m_bEnded{false};
    // The cycle a waiter waits for (0: none), and the process thread's post once it ran it.
    std::atomic<std::uint64_t> m_nWanted{0};
    CRtSemaphore m_Reached;
};

}  // namespace ferd
