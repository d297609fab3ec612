// How many bytes each status byte of a short message takes.
#include "tests/support/short_message.h"

#include <span>

namespace ferd::test {

namespace {

std::size_t ShortMessageLength(std::uint8_t status) {
    if (status < 0x80 || status == 0xF0 || status == 0xF7) {
        return 0;
    }
    if (status < 0xF0) {
        const std::uint8_t kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;  // program change, channel pressure
    }
    switch (status) {
        case 0xF1:  // time code quarter frame
        case 0xF3:  // song select
            return 2;
        case 0xF2:  // song position
            return 3;
        default:  // tune request, real-time and undefined system bytes
            return 1;
    }
}

}  // namespace

ShortMessageBytes UnpackShortMessage(std::uint32_t packed) {
    ShortMessageBytes message;
    message.bytes = {static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                     static_cast<std::uint8_t>(packed >> 16)};
    message.length = ShortMessageLength(message.bytes[0]);
    return message;
}

bool SendShortMessage(CMidiOutPort& port, std::uint32_t packed) {
    const ShortMessageBytes message = UnpackShortMessage(packed);
    return message.length != 0 &&
           port.SendLongMessage(std::span(message.bytes).first(message.length)) ==
               MidiSendResult::Sent;
}

}  // namespace ferd::test
