// Device keys of ports.
#include "session/device_key.h"

namespace ferd {

DeviceKey DeviceKeyOf(const MidiPort& port) {
    // A sound card's device is one device whether reached by RawMIDI or through the sequencer.
    if (port.hardware) {
        return {.backend = "alsa", .server = {}, .address = AddressText(*port.hardware)};
    }
    const std::string address = AddressText(port.address);
    switch (port.backend) {
        case MidiBackend::RawMidi:
            return {.backend = "alsa", .server = {}, .address = address};
        case MidiBackend::Sequencer:
            return {.backend = "alsa-seq", .server = {}, .address = address};
        case MidiBackend::Jack:
            return {.backend = "jack", .server = port.server, .address = address};
        case MidiBackend::WinMm:
            return {.backend = "winmm", .server = {}, .address = address};
        case MidiBackend::Loopback:
            break;
    }
    return {.backend = "loopback", .server = port.server, .address = address};
}

}  // namespace ferd
