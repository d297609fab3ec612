// Flash semantics of the simulated device and its initial contents.
#include "sim/sim_flash.h"

#include <algorithm>

#include "firmware/flash_plan.h"

namespace ferd::sim {
namespace {

// An older firmware: never all FF, so writing over it without an erase is refused.
void FillOldFirmware(std::span<std::uint8_t> bytes) {
    // A fixed seed gives the same pattern on each run. It must not be zero, because the shifts and
    // XORs below would then yield zero forever.
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24) & 0x7E;  // bit 0 and 7 clear: never FF
    }
}

// The image starts kBootStampOffset bytes before the stamp's address, which puts its stamp exactly
// there. Without such an image, or with one too long for the flash, the old pattern stays.
void PlaceBootImage(std::span<std::uint8_t> bytes, const CFirmwareSet& firmware) {
    const auto image = firmware.Find(kBootStampImageId);
    constexpr std::uint32_t kAddress = kBootStampAddress - kBootStampOffset;
    if (image && image->size() <= bytes.size() - kAddress) {
        std::copy(image->begin(), image->end(), bytes.begin() + kAddress);
    }
}

}  // namespace

CSimFlash::CSimFlash(InitialFlash initial, const CFirmwareSet& firmware)
    : m_Bytes(kFlashSize, 0xFF) {
    if (initial == InitialFlash::Erased) {
        return;
    }
    FillOldFirmware(m_Bytes);
    if (initial == InitialFlash::CurrentBoot || initial == InitialFlash::StaleBootStamp) {
        PlaceBootImage(m_Bytes, firmware);
    }
    if (initial == InitialFlash::StaleBootStamp) {
        // XOR guarantees a change whatever the byte held, and touching only the stamp's last byte
        // catches a comparison that stops early.
        m_Bytes[kBootStampAddress + kBootStampLength - 1] ^= 0x01;
    }
}

// Subtracts instead of adding, so huge arguments cannot wrap into range. An empty range right at
// the end of the flash is still in range.
bool CSimFlash::InRange(std::uint64_t address, std::uint64_t size) const {
    return address <= m_Bytes.size() && size <= m_Bytes.size() - address;
}

FlashResult CSimFlash::Erase(std::uint32_t address, std::uint32_t size) {
    if (!InRange(address, size)) {
        return FlashResult::OutOfRange;
    }
    std::fill_n(m_Bytes.begin() + address, size, std::uint8_t{0xFF});
    return FlashResult::Ok;
}

FlashResult CSimFlash::Program(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (!InRange(address, data.size())) {
        return FlashResult::OutOfRange;
    }
    const auto target = m_Bytes.begin() + address;
    // The whole range is checked before a byte changes. Over F0, writing 30 passes since F0 & 30 =
    // 30, but 0F is refused since F0 & 0F = 00.
    const bool erasedEnough =
        std::equal(data.begin(), data.end(), target,
                   [](std::uint8_t next, std::uint8_t now) { return (now & next) == next; });
    if (!erasedEnough) {
        return FlashResult::NotErased;
    }
    std::transform(
        data.begin(), data.end(), target, target,
        [](std::uint8_t next, std::uint8_t now) { return static_cast<std::uint8_t>(now & next); });
    return FlashResult::Ok;
}

std::optional<std::uint32_t> CSimFlash::LoseOneBit(std::uint32_t address, std::uint32_t size) {
    if (size == 0 || !InRange(address, size)) {
        return std::nullopt;
    }
    const std::uint32_t middle = address + size / 2;
    for (std::uint32_t step = 0; step < size; ++step) {
        // Starts at the middle and wraps within the range: address 100 with size 4 visits 102,
        // 103, 100, 101.
        const std::uint32_t at = address + (middle - address + step) % size;
        std::uint8_t& byte = m_Bytes[at];
        if (byte != 0) {
            // Clears the lowest set bit: 0C & 0B = 08.
            byte = static_cast<std::uint8_t>(byte & (byte - 1));
            return at;
        }
    }
    m_Bytes[middle] = 0x01;
    return middle;
}

// The span is a view of m_Bytes, not a copy, so a later Erase or Program shows through it. A size
// of 0 also gives an empty span, so emptiness alone does not prove a bad address.
std::span<const std::uint8_t> CSimFlash::Read(std::uint32_t address, std::uint32_t size) const {
    if (!InRange(address, size)) {
        return {};
    }
    return std::span(m_Bytes).subspan(address, size);
}

}  // namespace ferd::sim
