// A fresh listing of one direction, filtered and named for a list.
#include "midi/port_listing.h"

#include <algorithm>
#include <string>

#include "midi/port_names.h"

namespace ferd {

std::vector<MidiPort> EachDeviceOnce(std::vector<MidiPort> ports) {
    std::vector<RawMidiAddress> raw;
    for (const MidiPort& port : ports) {
        if (port.backend == MidiBackend::RawMidi && port.hardware) {
            raw.push_back(*port.hardware);
        }
    }
    const auto listedByRawMidi = [&raw](const MidiPort& port) {
        return port.hardware && std::find(raw.begin(), raw.end(), *port.hardware) != raw.end();
    };
    // A bridge's JACK port whose sequencer port is listed is that device once more.
    std::erase_if(ports, [&](const MidiPort& port) {
        const auto* jack = std::get_if<JackAddress>(&port.address);
        return (port.backend == MidiBackend::Sequencer && listedByRawMidi(port)) ||
               (jack != nullptr && jack->bridgeOf.has_value());
    });
    return ports;
}

std::vector<MidiPort> ListPorts(IMidiServices& services, PortDirection direction,
                                PortListMode mode) {
    std::vector<MidiPort> ports =
        direction == PortDirection::Input ? services.ListInputs() : services.ListOutputs();
    if (mode == PortListMode::EachDeviceOnce) {
        ports = EachDeviceOnce(std::move(ports));
    }
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const MidiPort& port : ports) {
        names.push_back(port.name);
    }
    std::vector<std::string> unique = MakeUniquePortNames(names);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ports[i].name = std::move(unique[i]);
    }
    return ports;
}

}  // namespace ferd
