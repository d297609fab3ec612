// A fresh listing of one direction, filtered and named for a list.
#include "midi/port_listing.h"

#include <string>

#include "midi/port_names.h"
#include "midi/route_plan.h"

namespace ferd {

// Takes one listing from the services, thins it if asked, and then renames the ports in place. The
// numbering must follow the filter: when one of two ports called "Synth" is dropped, the other
// keeps its plain name.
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
    // Holds one name per port in the same order, so index i pairs them.
    std::vector<std::string> unique = MakeUniquePortNames(names);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ports[i].name = std::move(unique[i]);
    }
    return ports;
}

}  // namespace ferd
