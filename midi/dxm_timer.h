// CDxMTimer: a periodic timer on a thread of its own, driven by the steady clock. Ticks never
// overlap, and Stop returns only when no tick runs and none will start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace ferd {

class CDxMTimer {
public:
    // Runs on the timer's thread, one tick after the other.
    using Callback = void (*)(std::uint32_t timerId, void* user);

    CDxMTimer() = default;
    // Stops the timer. A class that overrides OnTick must call Stop in its own destructor.
    virtual ~CDxMTimer();
    CDxMTimer(const CDxMTimer&) = delete;
    CDxMTimer& operator=(const CDxMTimer&) = delete;

    // Window thread. Stops a running timer first, then calls callback(id, user) every periodMs
    // milliseconds, or OnTick when callback is null. The timer's id; 0 when refused (a period of
    // 0, a call from a tick of this timer, or no thread could be started).
    std::uint32_t Start(std::uint32_t periodMs, Callback callback, void* user);
    // Window thread. Always true. Called from a tick, it ends the timer after that tick.
    bool Stop();

protected:
    // Timer thread. Called on each tick of a timer started without a callback.
    virtual void OnTick() {}

private:
    void Run(std::shared_ptr<std::atomic<bool>> stopping, std::uint32_t timerId,
             std::uint32_t periodMs, Callback callback, void* user);

    std::mutex m_StartMutex;
    std::shared_ptr<std::atomic<bool>> m_pStopping;
    std::thread m_Thread;
    std::uint32_t m_nTimerId = 0;
    std::uint32_t m_nLastId = 0;
};

}  // namespace ferd
