// One wait for several wake-ups: what the system waits on (a file descriptor for poll() on Linux,
// an event handle on Windows) and the wait itself. The one place where callers' waits differ.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

namespace ferd {

#ifdef _WIN32
using NativeWaitable = void*;  // HANDLE of an event
inline constexpr NativeWaitable kNoWaitable = nullptr;
#else
using NativeWaitable = int;  // file descriptor, waited for until readable
inline constexpr NativeWaitable kNoWaitable = -1;
#endif

enum class WaitAnyStatus {
    Ready,     // index names the lowest entry that is ready
    TimedOut,  // nothing became ready within the time-out
    Failed,    // the system refused the wait (out of memory, a handle that is not one)
};

struct WaitAnyResult {
    WaitAnyStatus status = WaitAnyStatus::Failed;
    std::size_t index = 0;
};

// Any thread. Waits until one of waitables is ready, for timeout at most (none: as long as it
// takes). Entries that are kNoWaitable are skipped. A signal that interrupts the wait restarts it
// for the time left. Readiness is looked at, not taken: whoever owns the waitable clears it.
[[nodiscard]] WaitAnyResult WaitAny(std::span<const NativeWaitable> waitables,
                                    std::optional<std::chrono::milliseconds> timeout);

}  // namespace ferd
