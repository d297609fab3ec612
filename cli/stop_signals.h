// The requests to stop that a person or the system sends the process: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT on Linux; Ctrl-C, Ctrl-Break and the console's close on Windows. Once this object exists
// they no longer end the process by themselves: they are waited for beside other wake-ups and
// taken one at a time.
#pragma once

#include <string_view>

#include "platform/waitable.h"

namespace ferd::cli {

// What the exit status of an aborted update says, naming this system's requests to stop.
[[nodiscard]] std::string_view AbortedMeaning();

class CStopSignals {
public:
    // Main thread, before any other thread starts (Linux blocks the signals in it, and every
    // thread started later inherits that). Linux also ignores SIGPIPE: a reader that goes away
    // (ferdupdate --json | head -1) makes a write fail instead of killing an update halfway.
    CStopSignals();
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // False when the system gave nothing to wait on (out of descriptors or handles).
    [[nodiscard]] bool Valid() const { return m_hWait != kNoWaitable; }
    // Ready while a stop is pending.
    [[nodiscard]] NativeWaitable Waitable() const { return m_hWait; }
    // Any thread. Takes one pending stop; false when none was pending.
    [[nodiscard]] bool Take() const;

private:
    NativeWaitable m_hWait = kNoWaitable;
};

}  // namespace ferd::cli
