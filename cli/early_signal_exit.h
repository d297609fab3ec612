// Until an update's own wait loop takes the stop signals, any of them ends the process at once:
// listing or opening ports may wait on a MIDI service that does not answer.
#pragma once

#include <mutex>
#include <thread>

#include "cli/stop_signals.h"
#include "platform/wake_fd.h"

namespace ferd::cli {

class CEarlySignalExit {
public:
    // stops outlives this object.
    explicit CEarlySignalExit(const CStopSignals& stops);
    ~CEarlySignalExit();
    CEarlySignalExit(const CEarlySignalExit&) = delete;
    CEarlySignalExit& operator=(const CEarlySignalExit&) = delete;

    // Main thread. Stops watching; a signal that comes later stays pending for the update.
    void Release();

private:
    // Watcher thread. Sleeps in one wait until a signal comes or the watch is released.
    void Watch();

    const CStopSignals& m_Stops;
    CWakeFd m_Released;
    std::mutex m_Mutex;        // a signal is taken and acted on, or left pending, under it
    bool m_bReleased = false;  // guarded by m_Mutex
    std::thread m_Watcher;
};

}  // namespace ferd::cli
