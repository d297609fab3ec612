// The millisecond timer: one thread per running timer, sleeping on the monotonic clock between
// ticks. An absolute-time sleep is one system call per tick, the cheapest way to wake 1000 times a
// second; a stop is seen at the next wake-up, at most kStopCheck later.
#include "midi/dxm_timer.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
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
    // Each run has a flag of its own, shared with its thread, so that a timer destroyed from its
    // own tick leaves the thread a flag to read after the tick instead of freed memory.
    m_pStopping = std::make_shared<std::atomic<bool>>(false);
    {
        // Held until m_Thread is set: the new thread takes the lock before its first tick, so a
        // tick that stops its own timer sees this start complete.
        std::lock_guard lock(m_StartMutex);
        try {
            m_Thread =
                std::thread(&CDxMTimer::Run, this, m_pStopping, id, periodMs, callback, user);
        } catch (const std::system_error&) {
            return 0;
        }
        m_nTimerId = id;
    }
    return id;
}

bool CDxMTimer::Stop() {
    if (m_pStopping) {
        m_pStopping->store(true);
    }
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) {
        m_Thread.join();
    }
    m_nTimerId = 0;
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kStopCheck{10};

// Sleeps until the given point of the steady clock (CLOCK_MONOTONIC underneath).
void SleepUntil(Clock::time_point until) {
    const auto since = until.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec wake{static_cast<time_t>(seconds.count()),
                        static_cast<long>((since - seconds) / std::chrono::nanoseconds(1))};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

}  // namespace

void CDxMTimer::Run(std::shared_ptr<std::atomic<bool>> stopping, std::uint32_t timerId,
                    std::uint32_t periodMs, Callback callback, void* user) {
    { std::lock_guard started(m_StartMutex); }
    const auto period = std::chrono::milliseconds(periodMs);
    auto due = Clock::now() + period;
    for (;;) {
        for (auto now = Clock::now(); now < due; now = Clock::now()) {
            if (stopping->load()) {
                return;
            }
            SleepUntil(std::min(due, now + kStopCheck));
        }
        if (stopping->load()) {
            return;
        }
        if (callback != nullptr) {
            callback(timerId, user);
        } else {
            OnTick();
        }
        if (stopping->load()) {
            return;  // stopped (or destroyed) by the tick itself: this object may be gone
        }
        // A tick that ran long makes the next one late, never a burst of ticks to catch up.
        due += period;
        due = std::max(due, Clock::now());
    }
}

}  // namespace ferd
