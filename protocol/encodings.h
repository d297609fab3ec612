// Encodings that carry 8-bit and 32-bit values through the 7-bit System Exclusive channel,
// and the checksum that guards firmware data. Pure functions: no state, no I/O, no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ferd {

// Bytes of a septet integer and of a two-septet length on the wire.
inline constexpr std::size_t kSeptetBytes = 5;
inline constexpr std::size_t kLength14Bytes = 2;
inline constexpr std::uint32_t kMaxLength14 = 16383;

// CRC-32 register after one byte (reflected form, polynomial 0xEDB88320).
[[nodiscard]] std::uint32_t Crc32Update(std::uint32_t crc, std::uint8_t byte);

// Checksum of the bytes: register starts at 0xFFFFFFFF, no final inversion. The same as
// Crc32Update over each byte in turn, eight bytes at a time.
[[nodiscard]] std::uint32_t ComputeChecksum(std::span<const std::uint8_t> data);

void EncodeSeptets(std::uint32_t value, std::span<std::uint8_t, kSeptetBytes> dest);
[[nodiscard]] std::uint32_t DecodeSeptets(std::span<const std::uint8_t, kSeptetBytes> src);

void EncodeLength14(std::uint32_t length, std::span<std::uint8_t, kLength14Bytes> dest);
[[nodiscard]] std::uint32_t DecodeLength14(std::span<const std::uint8_t, kLength14Bytes> src);

// n bytes pack into n + ceil(n / 7) bytes.
[[nodiscard]] constexpr std::size_t PackedSize(std::size_t n) {
    return 8 * (n / 7) + (n % 7 != 0 ? n % 7 + 1 : 0);
}

// p packed bytes unpack into p - ceil(p / 8) bytes (a lone header byte yields nothing).
[[nodiscard]] constexpr std::size_t UnpackedSize(std::size_t p) {
    return 7 * (p / 8) + (p % 8 != 0 ? p % 8 - 1 : 0);
}

// Packs all of src into dest. Returns the packed length, or -1 (writing nothing) when dest is
// smaller than PackedSize(src.size()).
[[nodiscard]] std::int32_t Pack7in8(std::span<std::uint8_t> dest,
                                    std::span<const std::uint8_t> src);

// Unpacks all of the packed bytes in src into dest. Returns the number of bytes produced, or -1
// (writing nothing) when dest is smaller than UnpackedSize(src.size()).
[[nodiscard]] std::int32_t Unpack8to7(std::span<std::uint8_t> dest,
                                      std::span<const std::uint8_t> src);

}  // namespace ferd
