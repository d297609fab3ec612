// The simulated device's 8 MiB of NOR-like flash: erased bytes read FF and programming can only
// clear bits. Pure data: no threads, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "firmware/firmware_set.h"

namespace ferd::sim {

// What the flash holds before an update.
enum class InitialFlash {
    Erased,          // all FF
    OldFirmware,     // a pattern of an older firmware everywhere, boot stamp differing
    CurrentBoot,     // old firmware, but the boot region already holds the set's boot image
    StaleBootStamp,  // as CurrentBoot with one byte of the boot stamp changed
};

enum class FlashResult { Ok, OutOfRange, NotErased };

class CSimFlash {
public:
    // firmware: whose boot image CurrentBoot and StaleBootStamp place.
    CSimFlash(InitialFlash initial, const CFirmwareSet& firmware);

    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return m_Bytes; }
    [[nodiscard]] bool InRange(std::uint64_t address, std::uint64_t size) const;

    // Sets size bytes from address to FF.
    [[nodiscard]] FlashResult Erase(std::uint32_t address, std::uint32_t size);
    // Programs data at address; refused as a whole when any byte would need a 0 bit to become 1.
    [[nodiscard]] FlashResult Program(std::uint32_t address, std::span<const std::uint8_t> data);
    // A flaky cell among the size bytes at address: the lowest set bit of the first byte from the
    // range's middle on (wrapping round) that has one is cleared; a range of 00 bytes keeps bit 0
    // of its middle byte set instead, as a cell that did not take the write. The address of the
    // changed byte; nothing when the range is empty or outside the flash.
    std::optional<std::uint32_t> LoseOneBit(std::uint32_t address, std::uint32_t size);
    // The bytes at address, or an empty span when the range is outside the flash.
    [[nodiscard]] std::span<const std::uint8_t> Read(std::uint32_t address,
                                                     std::uint32_t size) const;

private:
    std::vector<std::uint8_t> m_Bytes;
};

}  // namespace ferd::sim
