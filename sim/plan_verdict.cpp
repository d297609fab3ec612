// Replays the flash plan on a copy of the old flash and compares.
#include "sim/plan_verdict.h"

#include <algorithm>

#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"

namespace ferd::sim {
namespace {

// Works on a plain byte buffer: a write replaces the old bytes instead of only clearing bits as
// CSimFlash::Program does, and a row that reaches past the end is clipped, not refused.
void Apply(const FlashPlanRow& row, std::vector<std::uint8_t>& flash,
           const CFirmwareSet& firmware) {
    if (row.kind == RowKind::Erase) {
        // Summed in 64 bits so that it cannot wrap. With 0x1000 bytes of flash, a row of 0x200
        // bytes at 0xF00 ends at 0x1000, so 0x100 bytes become FF.
        const std::uint64_t end =
            std::min<std::uint64_t>(std::uint64_t{row.address} + row.size, flash.size());
        if (row.address < end) {
            std::fill(flash.begin() + row.address, flash.begin() + static_cast<long>(end),
                      std::uint8_t{0xFF});
        }
        return;
    }
    if (row.kind != RowKind::Write) {
        return;
    }
    const auto bytes = RowImageBytes(row, firmware);
    if (!bytes || row.address >= flash.size()) {
        return;
    }
    const std::uint64_t size = std::min<std::uint64_t>(bytes->size(), flash.size() - row.address);
    std::copy_n(bytes->begin(), size, flash.begin() + row.address);
}

}  // namespace

std::vector<std::uint8_t> ExpectedFlash(std::span<const std::uint8_t> before,
                                        bool bootRegionWritten, const CFirmwareSet& firmware) {
    std::vector<std::uint8_t> flash(before.begin(), before.end());
    // Table order matters: a later row overwrites what an earlier one left at the same addresses.
    for (const FlashPlanRow& row : kFlashPlan) {
        // The boot region's rows are exactly those at address 0.
        if (row.address == 0 && !bootRegionWritten) {
            continue;
        }
        Apply(row, flash, firmware);
    }
    return flash;
}

std::optional<std::uint32_t> FirstDifferenceFromPlan(std::span<const std::uint8_t> before,
                                                     std::span<const std::uint8_t> flash,
                                                     bool bootRegionWritten,
                                                     const CFirmwareSet& firmware) {
    const std::vector<std::uint8_t> expected = ExpectedFlash(before, bootRegionWritten, firmware);
    // Different sizes are reported as address 0, just like a difference in the first byte. The
    // check also protects std::mismatch below, which is given no end for flash.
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
