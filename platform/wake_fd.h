// CWakeFd: a wake-up that a thread can wait for with WaitAny beside other waitables (an eventfd on
// Linux, a manual-reset event on Windows). Raising it is safe from a real-time thread: no lock, no
// allocation, and at most one non-blocking write while it is not already raised.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/waitable.h"

namespace ferd {

class CWakeFd {
public:
    CWakeFd();
    ~CWakeFd();
    CWakeFd(const CWakeFd&) = delete;
    CWakeFd& operator=(const CWakeFd&) = delete;

    // False when the system gave no eventfd or event (out of descriptors or handles); Raise then
    // does nothing.
    [[nodiscard]] bool Valid() const { return m_hWait != kNoWaitable; }
    // What to wait for (readable, signalled); kNoWaitable when not valid.
    [[nodiscard]] NativeWaitable Waitable() const { return m_hWait; }

    // Any thread, JACK's process thread included. Makes it ready until Clear.
    void Raise();
    // The waiting thread, before it looks at what a Raise announces. Makes it not ready again; a
    // Raise that comes later wakes the next wait.
    void Clear();
    // Any thread. Whether it is raised and not cleared since.
    [[nodiscard]] bool IsRaised() const { return m_bRaised.load(std::memory_order_acquire); }
    // Sleeps for the time given unless it is raised before or during it; true when raised.
    [[nodiscard]] bool SleepUnlessRaised(std::chrono::milliseconds time) const;

private:
    NativeWaitable m_hWait;
    std::atomic<bool> m_bRaised{false};
};

}  // namespace ferd
