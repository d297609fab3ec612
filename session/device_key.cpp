// Device keys of port entries.
#include "session/device_key.h"

namespace ferd {

DeviceKey DeviceKeyOf(const PortEntry& entry) {
    switch (entry.backend) {
        case MidiBackend::RawMidi:
            return {.backend = "alsa", .server = {}, .address = entry.address};
        case MidiBackend::Jack:
            return {.backend = "jack", .server = entry.server, .address = entry.address};
        case MidiBackend::Loopback:
            break;
    }
    return {.backend = "loopback", .server = entry.server, .address = entry.address};
}

}  // namespace ferd
