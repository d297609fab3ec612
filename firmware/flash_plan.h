// The fixed flash plan: which regions are erased and which image is written where, in order,
// and the boot stamp that decides whether the boot region is rewritten.
#pragma once

#include <array>
#include <cstdint>

#include "firmware/image_table.h"

namespace ferd {

enum class RowKind : std::uint32_t { Erase = 1, Write = 2 };

struct FlashPlanRow {
    RowKind kind;
    std::uint32_t address;  // first flash byte the row touches
    std::uint32_t size;     // erase: bytes; write: bytes to send, 0 = the image's own size
    std::uint32_t imageId;  // write only
};

inline constexpr RowKind kErase = RowKind::Erase;
inline constexpr RowKind kWrite = RowKind::Write;

inline constexpr std::array<FlashPlanRow, 12> kFlashPlan = {{
    {kErase, 0x119000, 0x1000, 0},
    {kErase, 0x023000, 0x38000, 0},
    {kWrite, 0x023000, 0, 133},
    {kErase, 0x000000, 0x23000, 0},
    {kWrite, 0x000000, 0, 142},
    {kErase, 0x1D4000, 0x9000, 0},
    {kWrite, 0x1D4000, 0x9000, 135},
    {kErase, 0x05B000, 0xBE000, 0},
    {kWrite, 0x05B000, 0, 129},
    {kErase, 0x1DD000, 0x623000, 0},
    {kWrite, 0x1DD000, 0x623000, 136},
    {kWrite, 0x119000, 0, 139},
}};

inline constexpr int kFlashPlanRows = static_cast<int>(kFlashPlan.size());

// The device's flash size; nothing in the plan lies at or above it.
inline constexpr std::uint32_t kFlashSize = 0x800000;

namespace plan_detail {

// The runner relies on these: every write names one of the images, never more bytes than it
// holds, and stays inside the flash.
constexpr bool WritesFitTheirImages() {
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind != kWrite) {
            continue;
        }
        const auto size = ImageSize(static_cast<int>(row.imageId));
        if (!size || row.size > *size || row.address > kFlashSize ||
            (row.size == 0 ? *size : row.size) > kFlashSize - row.address) {
            return false;
        }
    }
    return true;
}

// Where the plan writes the boot image.
constexpr std::uint32_t BootImageAddress() {
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind == kWrite && row.imageId == static_cast<std::uint32_t>(kBootStampImageId)) {
            return row.address;
        }
    }
    return kFlashSize;
}

}  // namespace plan_detail

static_assert(plan_detail::WritesFitTheirImages());
static_assert(plan_detail::BootImageAddress() < kFlashSize, "the plan writes the boot image");

// The boot stamp: the last bytes of the boot image, and where the device holds its copy.
inline constexpr std::uint32_t kBootStampOffset = *ImageSize(kBootStampImageId) - kBootStampLength;
inline constexpr std::uint32_t kBootStampAddress =
    plan_detail::BootImageAddress() + kBootStampOffset;

}  // namespace ferd
