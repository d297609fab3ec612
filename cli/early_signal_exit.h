// Until an update's own wait loop takes Ctrl-C and SIGTERM, either ends the process at once:
// listing or opening ports may wait on a MIDI service that does not answer.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace ferd::cli {

class CEarlySignalExit {
public:
    // signals must be blocked in every thread already.
    explicit CEarlySignalExit(const sigset_t& signals);
    ~CEarlySignalExit();
    CEarlySignalExit(const CEarlySignalExit&) = delete;
    CEarlySignalExit& operator=(const CEarlySignalExit&) = delete;

    // Main thread. Stops watching; a signal that comes later stays pending for the update.
    void Release();

private:
    sigset_t m_Signals;
    std::atomic<bool> m_bReleased{false};
    std::thread m_Watcher;
};

}  // namespace ferd::cli
