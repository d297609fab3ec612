// Device keys of port entries.
#include "session/device_key.h"

namespace ferd {

DeviceKey DeviceKeyOf(const PortEntry& entry) {
    // A sound card's device is one device whether reached by RawMIDI or through the sequencer.
    if (!entry.hardware.empty()) {
        return {.backend = "alsa", .server = {}, .address = "hw:" + entry.hardware};
    }
    switch (entry.backend) {
        case MidiBackend::RawMidi:
            return {.backend = "alsa", .server = {}, .address = entry.address};
        case MidiBackend::Sequencer:
            return {.backend = "alsa-seq", .server = {}, .address = entry.address};
        case MidiBackend::Jack:
            return {.backend = "jack", .server = entry.server, .address = entry.address};
        case MidiBackend::WinMm:
            return {.backend = "winmm", .server = {}, .address = entry.address};
        case MidiBackend::Loopback:
            break;
    }
    return {.backend = "loopback", .server = entry.server, .address = entry.address};
}

}  // namespace ferd
