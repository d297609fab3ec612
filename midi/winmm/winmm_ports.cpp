// Listing the service's devices and finding one again.
#include "midi/winmm/winmm_ports.h"

#include <string>

#include "midi/port_names.h"
#include "midi/winmm/winmm_names.h"
#include "midi/winmm/winmm_services.h"

namespace ferd {

namespace {

// A device whose capabilities can't be read still gets a name, so that the indices after it keep
// their places.
std::string NameOf(IWinMm& api, unsigned device, PortDirection direction) {
    std::u16string name;
    const WinMmResult result = direction == PortDirection::Input ? api.InputName(device, name)
                                                                 : api.OutputName(device, name);
    // An empty name is treated like a failed read. The number is the index plus one, so device 0
    // becomes "MIDI input 1".
    if (result != kWinMmOk || name.empty()) {
        return std::string(direction == PortDirection::Input ? "MIDI input " : "MIDI output ") +
               std::to_string(device + 1);
    }
    return Utf8FromUtf16(name);
}

std::vector<std::string> NamesOf(IWinMm& api, PortDirection direction) {
    const unsigned count = direction == PortDirection::Input ? api.InputCount() : api.OutputCount();
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned device = 0; device < count; ++device) {
        names.push_back(NameOf(api, device, direction));
    }
    // Numbering runs over the whole list of one direction, so a repeated name depends on the
    // devices before it: two called "Synth" give "Synth" and "Synth (2)".
    return MakeUniquePortNames(names);
}

}  // namespace

std::vector<MidiPort> ListWinMm(IWinMm& api, PortDirection direction) {
    const std::vector<std::string> names = NamesOf(api, direction);
    std::vector<MidiPort> list;
    list.reserve(names.size());
    // The position in the list is the device index, which is why NamesOf may not skip an entry.
    for (std::size_t device = 0; device < names.size(); ++device) {
        list.push_back({.name = names[device],
                        .backend = std::string(kWinMmBackend),
                        .address = WinMmAddress{.direction = direction,
                                                .device = static_cast<unsigned>(device),
                                                .name = names[device]}});
    }
    return list;
}

std::optional<unsigned> FindWinMmDevice(IWinMm& api, const MidiPort& port,
                                        PortDirection direction) {
    // Null when the port carries another kind of address.
    const auto* address = std::get_if<WinMmAddress>(&port.address);
    if (port.backend != kWinMmBackend || address == nullptr || address->direction != direction) {
        return std::nullopt;
    }
    // The list is read afresh, with the same numbering, so the names compare like for like.
    const std::vector<std::string> names = NamesOf(api, direction);
    // The range test must come first, as the list may have shrunk. If "Synth" was device 1 and
    // device 0 is unplugged, index 1 is now out of range and nothing is returned, although "Synth"
    // lives on at index 0.
    if (address->device >= names.size() || names[address->device] != address->name) {
        return std::nullopt;
    }
    return address->device;
}

MidiOpenFailure WinMmOpenFailure(WinMmResult result) {
    switch (result) {
        case kWinMmOk:
            return MidiOpenFailure::None;
        // The device is already in use, which the user can remedy, so it is told apart from a
        // missing one.
        case kWinMmAllocated:
            return MidiOpenFailure::Busy;
        case kWinMmBadDeviceId:
        case kWinMmNoDriver:
        case kWinMmNoDevice:
            return MidiOpenFailure::NoSuchPort;
        // Any result not named above, removal codes included if they are not among those cases,
        // reads as a general device error.
        default:
            return MidiOpenFailure::DeviceError;
    }
}

}  // namespace ferd
