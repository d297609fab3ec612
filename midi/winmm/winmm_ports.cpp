// Listing the service's devices and finding one again.
#include "midi/winmm/winmm_ports.h"

#include <charconv>
#include <string>

#include "midi/port_names.h"
#include "midi/winmm/winmm_names.h"

namespace ferd {

namespace {

// Turns the device indices of an IWinMm into endpoints and back again. Listing gathers the names
// of one direction, makes them unique and pairs each with an address built from the direction's
// prefix and the index. Finding parses the address, gathers the names anew and accepts the index
// only if its name still matches. Both ways take their names from NamesOf, so a numbered name
// compares equal as long as the devices are unchanged.
std::string_view PrefixOf(PortDirection direction) {
    return direction == PortDirection::Input ? "in:" : "out:";
}

// A device whose capabilities can't be read still gets a name, so that the indices after it keep
// their places.
std::string NameOf(IWinMm& api, unsigned device, PortDirection direction) {
    std::u16string name;
    const WinMmResult result = direction == PortDirection::Input ? api.InputName(device, name)
                                                                 : api.OutputName(device, name);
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
    return MakeUniquePortNames(names);
}

}  // namespace

std::vector<MidiEndpoint> ListWinMm(IWinMm& api, PortDirection direction) {
    std::vector<std::string> names = NamesOf(api, direction);
    std::vector<MidiEndpoint> list;
    list.reserve(names.size());
    for (std::size_t device = 0; device < names.size(); ++device) {
        list.push_back({.backend = MidiBackend::WinMm,
                        .name = std::move(names[device]),
                        .address = std::string(PrefixOf(direction)) + std::to_string(device)});
    }
    return list;
}

std::optional<unsigned> ParseWinMmAddress(std::string_view address, PortDirection direction) {
    const std::string_view prefix = PrefixOf(direction);
    if (!address.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = address.substr(prefix.size());
    // Refusing a leading zero leaves each index one spelling: "in:0" and "in:10" pass, "in:01" and
    // "in:" don't.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    unsigned device = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), device);
    // from_chars stops at the first non-digit, so "in:3x" yields 3 with end short of the text's
    // end. A number too large for unsigned sets error instead.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return device;
}

std::optional<unsigned> FindWinMmDevice(IWinMm& api, const MidiEndpoint& endpoint,
                                        PortDirection direction) {
    if (endpoint.backend != MidiBackend::WinMm) {
        return std::nullopt;
    }
    const std::optional<unsigned> device = ParseWinMmAddress(endpoint.address, direction);
    if (!device) {
        return std::nullopt;
    }
    const std::vector<std::string> names = NamesOf(api, direction);
    // The list may have shrunk since the endpoint was made, so the range test has to come before
    // the name is read.
    if (*device >= names.size() || names[*device] != endpoint.name) {
        return std::nullopt;
    }
    return device;
}

MidiOpenFailure WinMmOpenFailure(WinMmResult result) {
    switch (result) {
        case kWinMmOk:
            return MidiOpenFailure::None;
        case kWinMmAllocated:
            return MidiOpenFailure::Busy;
        case kWinMmBadDeviceId:
        case kWinMmNoDriver:
        case kWinMmNoDevice:
            return MidiOpenFailure::NoSuchPort;
        default:
            return MidiOpenFailure::DeviceError;
    }
}

}  // namespace ferd
