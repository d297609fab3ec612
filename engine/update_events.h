// Phase, progress and retry reports of an update, as numbers, for hosts that want them beside
// the display operations (the command line's JSON and live line; the window ignores them).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <variant>

#include "engine/update_outcome.h"

namespace ferd {

// A phase begins. row/rows are the plan row (1..12) of an Erase or Write phase, else 0/12.
struct PhaseEvent {
    Phase phase;
    int row;
    int rows;
};

// Bytes of a write row acknowledged by the device, and of the whole update so far.
struct ProgressEvent {
    int row;
    std::uint32_t bytes;
    std::uint32_t total;
    std::uint64_t overallBytes;
    std::uint64_t overallTotal;  // every byte this update writes (less the boot image if kept)
};

// A request is sent again. attempt is the number of the send about to go out, of maxAttempts
// (an erase refused: 7; a block: 32; a request sent again after each silence: its wait over
// the silence).
struct RetryEvent {
    enum class Reason { TimedOut, DeviceError };
    Phase phase;  // Identify, BootStamp, Erase or Write
    int row;
    int attempt;
    int maxAttempts;
    Reason reason;
    std::int32_t status;  // the device's error status for DeviceError, else 0
};

// The identity reply's device code, and whether it is one the tool accepts.
struct DeviceEvent {
    std::array<std::uint8_t, 4> code;
    bool accepted;
};

// The boot-stamp decision: whether the boot region is rewritten or kept.
struct BootEvent {
    bool rewrite;
    std::array<std::uint8_t, 4> deviceStamp;  // what the device holds (valid when read)
};

// The worker waits up to limit for an answer: to the request just sent (its resends within the
// limit included), or for the device to fall silent. The next event ends the wait.
struct WaitEvent {
    Phase phase;
    int row;
    std::chrono::milliseconds limit;
};

// The device answers late again and again: count waits ran out or quiet periods came within the
// last window, the slowest answer arriving late after its request.
struct SlowAnswers {
    int count;
    std::chrono::milliseconds window;
    std::chrono::milliseconds late;
};

using UpdateEvent =
    std::variant<PhaseEvent, ProgressEvent, RetryEvent, DeviceEvent, BootEvent, WaitEvent>;

}  // namespace ferd
