// What our own input lost during one update, and the warning that tells it. No I/O.
#pragma once

#include <cstdint>
#include <string>

namespace ferd {

struct InputLoss {
    std::uint64_t overrunBytes = 0;  // the input's buffer overran (RawMIDI)
    std::uint64_t queueFull = 0;     // messages that found the received queue (or its ring) full
    // The device's requests that came faster than the dispatcher answers them (a flood).
    std::uint64_t unanswered = 0;

    // What was lost since before: each count's growth, none where it fell (a port reopened).
    [[nodiscard]] InputLoss Since(const InputLoss& before) const;
    [[nodiscard]] bool None() const {
        return overrunBytes == 0 && queueFull == 0 && unanswered == 0;
    }
};

// Empty when nothing was lost.
[[nodiscard]] std::string InputLossWarning(const InputLoss& loss);

}  // namespace ferd
