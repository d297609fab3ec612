// Resolves a write row's image and size against a firmware set.
#include "firmware/plan_images.h"

namespace ferd {

// Turns a plan row into the exact bytes it sends, and sums those bytes and their blocks over the
// plan, passing over rows that yield nothing.
std::optional<std::span<const std::uint8_t>> RowImageBytes(const FlashPlanRow& row,
                                                           const CFirmwareSet& firmware) {
    if (row.kind != RowKind::Write) {
        return std::nullopt;
    }
    const auto image = firmware.Find(static_cast<int>(row.imageId));
    if (!image || row.size > image->size()) {
        return std::nullopt;
    }
    return row.size == 0 ? *image : image->first(row.size);
}

PlanTotals WholePlanTotals(const CFirmwareSet& firmware, std::uint32_t blockSize) {
    PlanTotals totals;
    for (const FlashPlanRow& row : kFlashPlan) {
        if (const auto bytes = RowImageBytes(row, firmware)) {
            totals.bytes += bytes->size();
            // Rounds up for each row: with a blockSize of 256, 257 bytes give (257 + 255) / 256 =
            // 2 blocks. blockSize must not be 0.
            totals.blocks +=
                static_cast<std::uint32_t>((bytes->size() + blockSize - 1) / blockSize);
        }
    }
    return totals;
}

}  // namespace ferd
