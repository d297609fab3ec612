// The fixed flash plan: which regions are erased and which image is written where, in order,
// and the boot stamp that decides whether the boot region is rewritten.
#pragma once

#include <array>
#include <cstdint>

namespace ferd {

enum class RowKind : std::uint32_t { Erase = 1, Write = 2 };

struct FlashPlanRow {
    RowKind kind;           // any other value does nothing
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

// The boot stamp: the last four bytes of image 142, which lies at flash address 0.
inline constexpr int kBootStampImageId = 142;
inline constexpr std::uint32_t kBootStampOffset = 0x22FFC;
inline constexpr std::uint32_t kBootStampAddress = 0x22FFC;
inline constexpr std::uint32_t kBootStampLength = 4;

// The bytes a row touches: an erase's size, a write's size where 0 means the whole image.
[[nodiscard]] std::uint32_t RowByteCount(const FlashPlanRow& row);

// The device's flash size; nothing in the plan lies at or above it.
inline constexpr std::uint32_t kFlashSize = 0x800000;

}  // namespace ferd
