// What became of a simulated device's flash, in one word a test can branch on: never updated,
// left in the middle of an update, or updated with the flash as the plan prescribes or not.
#pragma once

#include <string_view>

#include "sim/device_simulator.h"

namespace ferd::sim {

enum class DeviceVerdict {
    Untouched,   // no begin, erase, write or finish arrived
    Unfinished,  // an update began but its finish was not answered
    Differs,     // the update ended, the flash is not what the plan prescribes
    Matches,     // the update ended, the flash is exactly the plan's
};

[[nodiscard]] DeviceVerdict VerdictOf(const CDeviceSimulator& device);
// "untouched", "update unfinished", "flash does NOT match the flash plan", ...
[[nodiscard]] std::string_view VerdictText(DeviceVerdict verdict);

}  // namespace ferd::sim
