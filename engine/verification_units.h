// What a read-back checks: each write row of the plan together with the erase row that prepares
// its region, and the bytes that region must hold afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ferd {

struct VerificationUnit {
    int eraseRow;           // 1-based; 0 when no erase row covers the write
    int writeRow;           // 1-based
    std::uint32_t address;  // the first byte read back: the erase region's, else the write's
    std::uint32_t size;     // bytes read back
    std::uint32_t imageAt;  // where the write's bytes begin
};

// The write rows of the built-in plan, in plan order, each with the erase row whose region holds
// it. A write is rewritten from that erase, so the whole region is read back.
[[nodiscard]] std::vector<VerificationUnit> VerificationUnits(
    std::span<const std::uint32_t> writeSizes);

// Fills out with what the flash must hold from address on: the image's bytes where the write put
// them, FF (erased) elsewhere in the region.
void ExpectedBytes(const VerificationUnit& unit, std::span<const std::uint8_t> image,
                   std::uint32_t address, std::span<std::uint8_t> out);

}  // namespace ferd
