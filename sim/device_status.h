// The status bytes that the simulated device answers with, and a short text for each.
#pragma once

#include <cstdint>
#include <string_view>

namespace ferd::sim {

// Status replies F0 52 00 m 00 s F7. Error codes are data bytes other than 1 and 11, which the
// host gives meanings of its own.
inline constexpr std::uint8_t kStatusOk = 0x00;
inline constexpr std::uint8_t kStatusNotUpdateMode = 0x0B;
inline constexpr std::uint8_t kStatusBadAddress = 0x20;   // address or size outside the flash
inline constexpr std::uint8_t kStatusBadLength = 0x21;    // block length, or message length
inline constexpr std::uint8_t kStatusBadChecksum = 0x22;  // block checksum does not match
inline constexpr std::uint8_t kStatusNotErased = 0x23;    // a 0 bit would have to become 1
inline constexpr std::uint8_t kStatusEraseFault = 0x24;   // scripted erase failure
inline constexpr std::uint8_t kStatusWriteFault = 0x25;   // scripted write failure
inline constexpr std::uint8_t kStatusMalformed = 0x26;    // bad framing or a non-data byte

[[nodiscard]] std::string_view StatusText(std::uint8_t status);

}  // namespace ferd::sim
