// Write rows paired with their erase rows, and the bytes a region must hold.
#include "engine/verification_units.h"

#include <algorithm>

#include "firmware/flash_plan.h"

namespace ferd {

// writeSizes is indexed like the plan, erase rows included: entry w belongs to plan row w + 1.
// Rows beyond the shorter of the two yield no unit.
std::vector<VerificationUnit> VerificationUnits(std::span<const std::uint32_t> writeSizes) {
    std::vector<VerificationUnit> units;
    for (std::size_t w = 0; w < kFlashPlan.size() && w < writeSizes.size(); ++w) {
        const FlashPlanRow& write = kFlashPlan[w];
        if (write.kind != RowKind::Write) {
            continue;
        }
        // Summed in 64 bits, so a region that ends at the top of the 32-bit address space does not
        // wrap and seem to fit.
        const std::uint64_t writeEnd = std::uint64_t{write.address} + writeSizes[w];
        VerificationUnit unit{.eraseRow = 0,
                              .writeRow = static_cast<int>(w) + 1,
                              .address = write.address,
                              .size = writeSizes[w],
                              .imageAt = write.address};
        // The first erase row in plan order that holds the whole write wins; one that overlaps
        // only part of it does not count, and the unit then keeps the write's own range.
        for (std::size_t e = 0; e < kFlashPlan.size(); ++e) {
            const FlashPlanRow& erase = kFlashPlan[e];
            if (erase.kind == RowKind::Erase && erase.address <= write.address &&
                std::uint64_t{erase.address} + erase.size >= writeEnd) {
                unit.eraseRow = static_cast<int>(e) + 1;
                unit.address = erase.address;
                unit.size = erase.size;
                break;
            }
        }
        units.push_back(unit);
    }
    return units;
}

void ExpectedBytes(const VerificationUnit& unit, std::span<const std::uint8_t> image,
                   std::uint32_t address, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint64_t at = std::uint64_t{address} + i;
        // The lower bound is tested first, since the unsigned subtraction would wrap below
        // imageAt. With imageAt 0x1000 and 0x200 image bytes, 0x11FF takes image[0x1FF] and 0x1200
        // gives FF.
        const bool inImage = at >= unit.imageAt && at - unit.imageAt < image.size();
        out[i] = inImage ? image[static_cast<std::size_t>(at - unit.imageAt)] : std::uint8_t{0xFF};
    }
}

}  // namespace ferd
