// The input-loss warning's text, from the counts.
#include "session/input_loss.h"

#include <chrono>

#include "engine/engine_limits.h"

namespace ferd {
namespace {

// The counts are unsigned, so a plain subtraction would wrap once a count fell: going from 10 to 3
// yields 0 here instead of a huge number.
std::uint64_t Growth(std::uint64_t now, std::uint64_t before) {
    return now > before ? now - before : 0;
}

}  // namespace

InputLoss InputLoss::Since(const InputLoss& before) const {
    return {.overrunBytes = Growth(overrunBytes, before.overrunBytes),
            .queueFull = Growth(queueFull, before.queueFull),
            .unanswered = Growth(unanswered, before.unanswered)};
}

std::string InputLossWarning(const InputLoss& loss) {
    if (loss.None()) {
        return {};
    }
    std::string counts = std::to_string(loss.overrunBytes) + " bytes overran its buffer, " +
                         std::to_string(loss.queueFull) + " messages found its queue full";
    // The first two counts are printed even at zero, this one only when it is not: a loss of 3
    // unanswered requests alone still begins with "0 bytes".
    if (loss.unanswered != 0) {
        // Dividing two durations gives a plain number: a refill of 250 ms would read as 4 a
        // second.
        const auto perSecond = std::chrono::seconds{1} / limits::kAnswerRefill;
        counts += ", " + std::to_string(loss.unanswered) +
                  " requests of the device came faster than " + std::to_string(perSecond) +
                  " a second and were not answered";
    }
    return "This updater's MIDI input dropped data during the update (" + counts +
           "); answers that went missing were waited for, asked for again or read back.";
}

}  // namespace ferd
