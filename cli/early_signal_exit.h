// Until an update's own wait loop takes Ctrl-C and SIGTERM, either ends the process at once:
// listing or opening ports may wait on a MIDI service that does not answer.
#pragma once

#include <csignal>
#include <mutex>
#include <thread>

#include "platform/wake_fd.h"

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
    // Watcher thread. Sleeps in one poll until a signal comes or the watch is released.
    void Watch();

    sigset_t m_Signals;
    int m_nSignalFd;
    CWakeFd m_Released;
    std::mutex m_Mutex;        // a signal is taken and acted on, or left pending, under it
    bool m_bReleased = false;  // guarded by m_Mutex
    std::thread m_Watcher;
};

}  // namespace ferd::cli
