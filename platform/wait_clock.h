// IWaitClock: the time that a bounded wait reads and lets pass. Production waits on the steady
// clock; tests put virtual time in its place, so that a 5 s stall of an output costs no real
// time. The engine's clock is one, which the session hands to the MIDI ports.
#pragma once

#include <chrono>
#include <functional>

namespace ferd {

// One blocking call of a wait (a poll, a wait on a condition or a semaphore, a sleep), given the
// time it may block; true when what it waits for came.
using WaitStep = std::function<bool(std::chrono::microseconds)>;

class IWaitClock {
public:
    virtual ~IWaitClock() = default;
    // Any thread. Time on a clock that never goes back, from any fixed start.
    [[nodiscard]] virtual std::chrono::milliseconds Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    // The waiting thread. Runs step for at most timeout on this clock; step's result. The steady
    // clock hands step the whole timeout; a virtual one hands it none and lets the time pass
    // itself.
    [[nodiscard]] virtual bool Wait(std::chrono::microseconds timeout, const WaitStep& step) {
        return step(timeout);
    }
};

// The steady clock's, for a wait that was given no other. It holds nothing.
[[nodiscard]] IWaitClock& SteadyWaitClock();

}  // namespace ferd
