// Whether a JACK server still runs its cycles. A server that runs none for kJackStallLimit has
// stopped running: a synchronous server waits out a client that was stopped or hangs, every
// cycle, and nothing moves for any of its clients meanwhile. Depends on nothing of libjack.
// (docs/platform-notes.md, "Callbacks, cycles and shutdown")
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace ferd {

// A gap between two cycles this long is a stall.
inline constexpr std::chrono::milliseconds kJackStallLimit{2000};
// How often the watch looks at the count of cycles.
inline constexpr std::chrono::milliseconds kJackStallLook{250};

class CJackCycleWatch {
public:
    // cycles: any thread, the count of cycles the server has run for a client of ours. stalled:
    // the watch's thread, once as each stall begins (kJackStallLimit without a cycle); it must
    // return soon. The watch runs from here until it goes.
    CJackCycleWatch(std::function<std::uint64_t()> cycles, std::function<void()> stalled,
                    std::chrono::milliseconds limit = kJackStallLimit,
                    std::chrono::milliseconds look = kJackStallLook);
    // Stops the watch and waits for its thread: stalled is not called afterwards.
    ~CJackCycleWatch();
    CJackCycleWatch(const CJackCycleWatch&) = delete;
    CJackCycleWatch& operator=(const CJackCycleWatch&) = delete;

    // Any thread. The time spent in stalls so far, the one running now included (each counted
    // from its last cycle), as the watch last looked.
    [[nodiscard]] std::chrono::milliseconds StalledTime() const;

private:
    using Clock = std::chrono::steady_clock;
    // The watch's thread.
    void Watch();

    const std::function<std::uint64_t()> m_Cycles;
    const std::function<void()> m_Stalled;
    const std::chrono::milliseconds m_Limit;
    const std::chrono::milliseconds m_Look;

    mutable std::mutex m_Mutex;  // guards what follows
    std::condition_variable m_Stop;
    bool m_bStopping = false;
    std::chrono::milliseconds m_Past{0};     // stalls that have ended
    std::chrono::milliseconds m_Running{0};  // the stall running now, if any
    std::thread m_Thread;
};

}  // namespace ferd
