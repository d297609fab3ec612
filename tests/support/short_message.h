// Short MIDI messages for tests: the packed 32-bit form (status in bits 0-7, data 1 in 8-15,
// data 2 in 16-23), the bytes that go on the wire, and a send of one through an output port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "midi/midi_out_port.h"

namespace ferd::test {

[[nodiscard]] constexpr std::uint32_t PackShortMessage(std::uint8_t status, std::uint8_t data1,
                                                       std::uint8_t data2) {
    return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(data1) << 8) |
           (static_cast<std::uint32_t>(data2) << 16);
}

struct ShortMessageBytes {
    std::array<std::uint8_t, 3> bytes{};
    std::size_t length = 0;  // 0: not a short message that can be sent
};

// The wire bytes of a packed message, as many as its status byte calls for. A data byte in the
// status position (running status) and the System Exclusive bytes F0 and F7 give length 0.
[[nodiscard]] ShortMessageBytes UnpackShortMessage(std::uint32_t packed);

// Sends the packed message's wire bytes through the port as one send; false when it is not a
// short message or the send failed.
bool SendShortMessage(CMidiOutPort& port, std::uint32_t packed);

}  // namespace ferd::test
