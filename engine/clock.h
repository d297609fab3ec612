// The clock through which the engine waits and pauses, and through which the MIDI ports' sends
// wait (IWaitClock). Production uses the steady clock; tests substitute a virtual one so that a
// 60-second time-out costs no real time.
#pragma once

#include <chrono>

#include "platform/auto_reset_event.h"
#include "platform/wait_clock.h"

namespace ferd {

class IClock : public IWaitClock {
public:
    // Worker thread. Ends at a signal of the event or when timeout has passed, telling which.
    [[nodiscard]] virtual WaitResult WaitForEvent(CAutoResetEvent& event,
                                                  std::chrono::milliseconds timeout) = 0;
    // Worker thread.
    virtual void Pause(std::chrono::milliseconds duration) = 0;
};

class CSteadyClock final : public IClock {
public:
    WaitResult WaitForEvent(CAutoResetEvent& event, std::chrono::milliseconds timeout) override {
        return event.WaitFor(timeout);
    }
    void Pause(std::chrono::milliseconds duration) override;
};

}  // namespace ferd
