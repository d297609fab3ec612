// Septet integers, two-septet lengths, 7-in-8 packing and the CRC-32 variant checksum.
#include "protocol/encodings.h"

#include <array>

namespace ferd {
namespace {

// The bit-reversed form of the polynomial, which fits a register that shifts right; the table and
// Crc32Update both depend on that direction.
constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;

// Entry i is what a zero register becomes after taking in byte i: eight right shifts, with the
// polynomial XORed in when a 1 drops out. For i = 128, seven shifts bring the bit down to 1 and
// the eighth drops it, leaving the polynomial itself.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t reg = i;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1u) != 0 ? (reg >> 1) ^ kCrcPolynomial : reg >> 1;
        }
        table[i] = reg;
    }
    return table;
}

// Slicing tables: kSlices[k][b] is the register contribution of byte b followed by k zero bytes,
// so that eight bytes are folded in with eight independent look-ups instead of a chain of eight.
constexpr std::size_t kSliceWidth = 8;
using SliceTables = std::array<std::array<std::uint32_t, 256>, kSliceWidth>;

// Row k is row k - 1 advanced by one more zero byte, the same step as Crc32Update with byte 0, so
// the rows have to be built in ascending order.
constexpr SliceTables MakeSliceTables() {
    SliceTables tables{};
    tables[0] = MakeCrcTable();
    for (std::size_t k = 1; k < kSliceWidth; ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}

constexpr SliceTables kSlices = MakeSliceTables();
constexpr const std::array<std::uint32_t, 256>& kCrcTable = kSlices[0];
// Spot checks at build time: a wrong shift or polynomial stops the compilation instead of yielding
// wrong checksums.
static_assert(kCrcTable[1] == 0x77073096u);
static_assert(kCrcTable[128] == 0xEDB88320u);
static_assert(kCrcTable[255] == 0x2D02EF8Du);

// Four bytes as the register sees them: the first one lowest (the reflected form).
std::uint32_t LoadLow32(const std::uint8_t* p) {
    // Built byte by byte, so p needs no alignment and the result is the same on either byte order.
    // Widening before the shift keeps p[3] << 24 out of signed int.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, std::uint8_t byte) {
    return (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFFu];
}

// Empty data gives the start value, 0xFFFFFFFF.
std::uint32_t ComputeChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    for (; left >= kSliceWidth; left -= kSliceWidth, p += kSliceWidth) {
        // The register is 32 bits wide, so it overlaps only the first four of the eight bytes; the
        // other four are looked up as they are.
        const std::uint32_t low = LoadLow32(p) ^ crc;
        const std::uint32_t high = LoadLow32(p + 4);
        // The row number is how many bytes of the group still follow: seven after the first byte,
        // none after the last.
        crc = kSlices[7][low & 0xFFu] ^ kSlices[6][(low >> 8) & 0xFFu] ^
              kSlices[5][(low >> 16) & 0xFFu] ^ kSlices[4][low >> 24] ^ kSlices[3][high & 0xFFu] ^
              kSlices[2][(high >> 8) & 0xFFu] ^ kSlices[1][(high >> 16) & 0xFFu] ^
              kSlices[0][high >> 24];
    }
    // The last 0 to 7 bytes go singly; 20 bytes make two rounds of eight and four steps here.
    for (; left != 0; --left, ++p) {
        crc = Crc32Update(crc, *p);
    }
    return crc;
}

// Lowest seven bits first; four septets hold 28 bits, so the fifth byte carries just the top four.
// 300 becomes 2C 02 00 00 00, and 0xFFFFFFFF becomes 7F 7F 7F 7F 0F.
void EncodeSeptets(std::uint32_t value, std::span<std::uint8_t, kSeptetBytes> dest) {
    dest[0] = static_cast<std::uint8_t>(value & 0x7Fu);
    dest[1] = static_cast<std::uint8_t>((value >> 7) & 0x7Fu);
    dest[2] = static_cast<std::uint8_t>((value >> 14) & 0x7Fu);
    dest[3] = static_cast<std::uint8_t>((value >> 21) & 0x7Fu);
    dest[4] = static_cast<std::uint8_t>((value >> 28) & 0x0Fu);
}

// Bits that EncodeSeptets never sets are masked off, not rejected, so a malformed byte still
// decodes to some value.
std::uint32_t DecodeSeptets(std::span<const std::uint8_t, kSeptetBytes> src) {
    return (std::uint32_t{src[0]} & 0x7Fu) | ((std::uint32_t{src[1]} & 0x7Fu) << 7) |
           ((std::uint32_t{src[2]} & 0x7Fu) << 14) | ((std::uint32_t{src[3]} & 0x7Fu) << 21) |
           ((std::uint32_t{src[4]} & 0x0Fu) << 28);
}

// Bits above the fourteenth are dropped without notice: 16384 would be written as 00 00. The
// caller has to keep length within kMaxLength14.
void EncodeLength14(std::uint32_t length, std::span<std::uint8_t, kLength14Bytes> dest) {
    dest[0] = static_cast<std::uint8_t>(length & 0x7Fu);
    dest[1] = static_cast<std::uint8_t>((length >> 7) & 0x7Fu);
}

// Not masked, unlike DecodeSeptets: two bytes of FF give 32895, so a caller that reads untrusted
// bytes can get more than kMaxLength14.
std::uint32_t DecodeLength14(std::span<const std::uint8_t, kLength14Bytes> src) {
    return std::uint32_t{src[0]} + 128u * std::uint32_t{src[1]};
}

// Each group is a header byte followed by up to seven bytes stripped of bit 7; the header keeps
// those bits, the first byte's in bit 6. 80 01 FF becomes 50 00 01 7F. The output runs ahead of
// the input, so dest must not overlap src.
std::int32_t Pack7in8(std::span<std::uint8_t> dest, std::span<const std::uint8_t> src) {
    if (dest.size() < PackedSize(src.size())) {
        return -1;
    }
    std::size_t out = 0;
    std::size_t group = 0;
    // Whole groups of seven with a fixed count, which the compiler unrolls without branches.
    for (; src.size() - group >= 7; group += 7, out += 8) {
        const std::uint8_t* from = src.data() + group;
        std::uint8_t* to = dest.data() + out;
        std::uint8_t header = 0;
        for (int j = 0; j < 7; ++j) {
            header = static_cast<std::uint8_t>(header | ((from[j] >> 7) << (6 - j)));
            to[1 + j] = static_cast<std::uint8_t>(from[j] & 0x7Fu);
        }
        to[0] = header;
    }
    // At most one short group is left, laid out bit for bit like the whole ones. Ten bytes give 8
    // above and 4 here, 12 in all.
    for (; group < src.size(); group += 7) {
        const std::size_t k = src.size() - group < 7 ? src.size() - group : 7;
        std::uint8_t header = 0;
        std::uint8_t mask = 0x40;
        for (std::size_t j = 0; j < k; ++j) {
            const std::uint8_t b = src[group + j];
            if ((b & 0x80u) != 0) {
                header |= mask;
            }
            dest[out + 1 + j] = static_cast<std::uint8_t>(b & 0x7Fu);
            mask >>= 1;
        }
        dest[out] = header;
        out += k + 1;
    }
    return static_cast<std::int32_t>(out);
}

std::int32_t Unpack8to7(std::span<std::uint8_t> dest, std::span<const std::uint8_t> src) {
    if (dest.size() < UnpackedSize(src.size())) {
        return -1;
    }
    std::size_t out = 0;
    for (std::size_t group = 0; group < src.size(); group += 8) {
        const std::size_t left = src.size() - group;
        // left is at least 1 here, so left - 1 can't wrap; a lone header gives k = 0. Twelve
        // packed bytes yield 7 and then 3.
        const std::size_t k = left >= 8 ? 7 : left - 1;
        const std::uint8_t header = src[group];
        std::uint8_t mask = 0x40;
        for (std::size_t j = 0; j < k; ++j) {
            // A packed byte is taken whole; only the header adds bit 7.
            std::uint8_t b = src[group + 1 + j];
            if ((header & mask) != 0) {
                b |= 0x80u;
            }
            dest[out + j] = b;
            mask >>= 1;
        }
        out += k;
    }
    return static_cast<std::int32_t>(out);
}

}  // namespace ferd
