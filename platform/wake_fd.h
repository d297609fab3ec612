// CWakeFd: a wake-up that a thread can wait for in poll() beside other file descriptors (an
// eventfd). Raising it is safe from a real-time thread: no lock, no allocation, and at most one
// non-blocking write while it is not already raised.
#pragma once

#include <atomic>
#include <chrono>

namespace ferd {

class CWakeFd {
public:
    CWakeFd();
    ~CWakeFd();
    CWakeFd(const CWakeFd&) = delete;
    CWakeFd& operator=(const CWakeFd&) = delete;

    // False when the system gave no eventfd (out of descriptors); Raise then does nothing.
    [[nodiscard]] bool Valid() const { return m_nFd >= 0; }
    // What to poll for POLLIN; -1 when not valid.
    [[nodiscard]] int Fd() const { return m_nFd; }

    // Any thread, JACK's process thread included. Makes Fd readable until Clear.
    void Raise();
    // The waiting thread, before it looks at what a Raise announces. Makes Fd unreadable again;
    // a Raise that comes later wakes the next poll.
    void Clear();
    // Any thread. Whether it is raised and not cleared since.
    [[nodiscard]] bool IsRaised() const { return m_bRaised.load(std::memory_order_acquire); }
    // Sleeps for the time given unless it is raised before or during it; true when raised.
    [[nodiscard]] bool SleepUnlessRaised(std::chrono::milliseconds time) const;

private:
    int m_nFd;
    std::atomic<bool> m_bRaised{false};
};

}  // namespace ferd
