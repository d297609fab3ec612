#include "cli/port_choice.h"

#include <algorithm>
#include <charconv>

#include "cli/printable_text.h"
#include "engine/port_preselection.h"
#include "midi/midi_services.h"

namespace ferd::cli {

std::variant<MidiPort, PortChoiceError> ChoosePort(const std::string& arg,
                                                   const std::vector<MidiPort>& ports,
                                                   const char* direction) {
    const auto named = std::find_if(ports.begin(), ports.end(),
                                    [&](const MidiPort& port) { return port.name == arg; });
    if (named != ports.end()) {
        return *named;
    }
    const auto addressed = std::find_if(ports.begin(), ports.end(), [&](const MidiPort& port) {
        return AddressText(port.address) == arg;
    });
    if (!arg.empty() && addressed != ports.end()) {
        return *addressed;
    }
    int index = -1;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), index);
    if (error == std::errc() && end == arg.data() + arg.size() && index >= 0 &&
        index < static_cast<int>(ports.size())) {
        return ports[static_cast<std::size_t>(index)];
    }
    std::string message = std::string("No MIDI ") + direction +
                          " port is named, addressed or numbered \"" + Printable(arg) + "\". The " +
                          direction + " ports are:\n" + PortListing(ports);
    if (ports.empty()) {
        message += NoPortsHint();
    }
    return PortChoiceError{message};
}

std::string PortListing(const std::vector<MidiPort>& ports) {
    if (ports.empty()) {
        return "  (none)\n";
    }
    std::string text;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        text += "  " + std::to_string(i) + ": " + Printable(ports[i].name) + "  (" +
                ports[i].backend + " " + Printable(AddressText(ports[i].address)) + ")\n";
    }
    return text;
}

std::variant<MidiPort, PortChoiceError> PickPort(const std::optional<std::string>& arg,
                                                 const std::vector<MidiPort>& ports,
                                                 const char* direction, const char* flag) {
    if (arg) {
        return ChoosePort(*arg, ports, direction);
    }
    std::vector<std::string> names;
    for (const MidiPort& port : ports) {
        names.push_back(port.name);
    }
    const int preselected = PreselectPort(names, 1);
    if (preselected >= 0) {
        return ports[static_cast<std::size_t>(preselected)];
    }
    std::string preferred;
    for (const std::string& name : PreferredPortNames(1)) {
        preferred += (preferred.empty() ? "\"" : ", \"") + name + "\"";
    }
    return PortChoiceError{std::string("No MIDI ") + direction + " port has a preferred name (" +
                           preferred + "); choose one with " + flag + " NAME|ADDRESS|INDEX. The " +
                           direction + " ports are:\n" + PortListing(ports) +
                           (ports.empty() ? NoPortsHint() : "")};
}

}  // namespace ferd::cli
