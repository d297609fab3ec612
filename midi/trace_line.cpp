/*
 * Formats one traced message by appending a fixed-width time stamp, the direction, the byte count
 * and each byte in hex to a single string.
 */
#include "midi/trace_line.h"

#include <cstdio>

namespace ferd {

std::string TraceLine(double seconds, std::string_view direction,
                      std::span<const std::uint8_t> message) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10.6f", seconds);
    std::string line = stamp;
    line.reserve(line.size() + direction.size() + 12 + message.size() * 3);
    line += ' ';
    line += direction;
    line += ' ';
    line += std::to_string(message.size());
    for (const std::uint8_t b : message) {
        line += ' ';
        // High nibble first: 0xF7 gives F, then 7.
        line += kDigits[b >> 4];
        line += kDigits[b & 0xF];
    }
    return line;
}

}  // namespace ferd
