// Replays the flash plan on a copy of the old flash and compares.
#include "sim/plan_verdict.h"

#include <algorithm>

#include "firmware/flash_plan.h"
#include "firmware/image_store.h"

namespace ferd::sim {
namespace {

void Apply(const FlashPlanRow& row, std::vector<std::uint8_t>& flash) {
    if (row.kind == kErase) {
        const std::uint64_t end =
            std::min<std::uint64_t>(std::uint64_t{row.address} + row.size, flash.size());
        if (row.address < end) {
            std::fill(flash.begin() + row.address, flash.begin() + static_cast<long>(end),
                      std::uint8_t{0xFF});
        }
        return;
    }
    if (row.kind != kWrite) {
        return;
    }
    const auto image = FindImage(static_cast<int>(row.imageId));
    if (!image) {
        return;
    }
    std::uint64_t size =
        row.size == 0 ? image->size() : std::min<std::size_t>(row.size, image->size());
    if (row.address >= flash.size()) {
        return;
    }
    size = std::min<std::uint64_t>(size, flash.size() - row.address);
    std::copy_n(image->begin(), size, flash.begin() + row.address);
}

}  // namespace

std::vector<std::uint8_t> ExpectedFlash(std::span<const std::uint8_t> before,
                                        bool bootRegionWritten) {
    std::vector<std::uint8_t> flash(before.begin(), before.end());
    for (const FlashPlanRow& row : kFlashPlan) {
        // The boot region's rows are exactly those at address 0.
        if (row.address == 0 && !bootRegionWritten) {
            continue;
        }
        Apply(row, flash);
    }
    return flash;
}

std::optional<std::uint32_t> FirstDifferenceFromPlan(std::span<const std::uint8_t> before,
                                                     std::span<const std::uint8_t> flash,
                                                     bool bootRegionWritten) {
    const std::vector<std::uint8_t> expected = ExpectedFlash(before, bootRegionWritten);
    if (expected.size() != flash.size()) {
        return 0;
    }
    const auto [mismatch, unused] = std::mismatch(expected.begin(), expected.end(), flash.begin());
    if (mismatch == expected.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(mismatch - expected.begin());
}

}  // namespace ferd::sim
