// ferd-devsim's exit statuses, and the one status that sums up the devices it played.
#pragma once

#include <span>

#include "sim/device_verdict.h"

namespace ferd::devsim {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFlashDiffers = 1;  // an update ended, but the flash is not the plan's
inline constexpr int kExitUnfinished = 2;    // stopped before an update ended
inline constexpr int kExitNoPorts = 3;
inline constexpr int kExitServerGone = 4;  // the JACK server, or the RawMIDI port, went away
inline constexpr int kExitOverruns = 5;    // --once: the update passed, but the input overran

// How one device ended.
struct DeviceEnd {
    sim::DeviceVerdict verdict = sim::DeviceVerdict::Untouched;
    bool overruns = false;  // its transport lost input bytes (RawMIDI)
};

// The server gone wins; else the status of the first device, in order, that did not end well.
// With once every device must have had its update. Without it a lone device ends with 0 (it
// plays until stopped, whatever an updater did), while of several devices each that an update
// reached must have ended it with the flash the plan prescribes: that is what a test of many
// asks.
[[nodiscard]] int DevsimExitStatus(std::span<const DeviceEnd> ends, bool once, bool serverStayed);

}  // namespace ferd::devsim
