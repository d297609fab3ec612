// What a flash plan row writes, taken from a firmware set: the one place where a write size of 0
// becomes the whole image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "firmware/firmware_set.h"
#include "firmware/flash_plan.h"

namespace ferd {

// The bytes write row sends, from its flash address on: the image's first row.size bytes, or the
// whole image when row.size is 0. Nothing for a row that is not a write, an image the set does
// not hold, or a size beyond the image (sending it would read past the image). Any thread.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> RowImageBytes(
    const FlashPlanRow& row, const CFirmwareSet& firmware);

// What the whole plan writes with a set, when every row runs.
struct PlanTotals {
    std::uint64_t bytes = 0;
    std::uint32_t blocks = 0;  // blocks of at most blockSize bytes, each row starting a new one
};
[[nodiscard]] PlanTotals WholePlanTotals(const CFirmwareSet& firmware, std::uint32_t blockSize);

}  // namespace ferd
