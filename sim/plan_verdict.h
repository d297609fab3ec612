// Judges the simulated flash against the flash plan: what an update that ran the plan must have
// left, given what the flash held before.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "firmware/firmware_set.h"

namespace ferd::sim {

// The flash after the plan's rows ran over before with the images of firmware; the boot
// region's rows only when bootRegionWritten. Bytes outside every row stay as they were.
[[nodiscard]] std::vector<std::uint8_t> ExpectedFlash(std::span<const std::uint8_t> before,
                                                      bool bootRegionWritten,
                                                      const CFirmwareSet& firmware);

// The first address where flash differs from what the plan prescribes, or nothing.
[[nodiscard]] std::optional<std::uint32_t> FirstDifferenceFromPlan(
    std::span<const std::uint8_t> before, std::span<const std::uint8_t> flash,
    bool bootRegionWritten, const CFirmwareSet& firmware);

}  // namespace ferd::sim
