/*
 * Turns the --in and --out arguments into a port or a pick, and words the message when that fails.
 * ChoosePort searches a list at once, while PickOf only records what was asked for; NotChosenText
 * later explains a refusal from the list it carries. Both failures over a named port share
 * NotNamedText, so they read the same.
 */
#include "cli/port_choice.h"

#include "cli/printable_text.h"
#include "engine/port_preselection.h"
#include "midi/midi_services.h"

namespace ferd::cli {
namespace {

// The argument goes through Printable before it is quoted, as port names and addresses do in
// PortListing. An empty list also gets the hint on what to check.
std::string NotNamedText(const std::string& arg, const std::vector<MidiPort>& ports,
                         const char* direction) {
    std::string message = std::string("No MIDI ") + direction +
                          " port is named, addressed or numbered \"" + Printable(arg) + "\". The " +
                          direction + " ports are:\n" + PortListing(ports);
    if (ports.empty()) {
        message += NoPortsHint();
    }
    return message;
}

}  // namespace

std::variant<MidiPort, PortChoiceError> ChoosePort(const std::string& arg,
                                                   const std::vector<MidiPort>& ports,
                                                   const char* direction) {
    if (auto port = FindPort(arg, ports)) {
        return *std::move(port);
    }
    return PortChoiceError{NotNamedText(arg, ports, direction)};
}

PortPick PickOf(const std::optional<std::string>& arg) {
    if (arg) {
        return NamedPort{*arg};
    }
    return PreferredPort{};
}

std::string NotChosenText(const SessionRefusal& refusal, const std::optional<std::string>& in,
                          const std::optional<std::string>& out) {
    // The refusal's direction selects the argument to quote and the option to suggest; the other
    // argument plays no part.
    const bool isOut = refusal.direction == PortDirection::Output;
    const char* direction = isOut ? "OUT" : "IN";
    const std::optional<std::string>& arg = isOut ? out : in;
    const std::vector<MidiPort>& ports = refusal.listed;
    if (arg) {
        return NotNamedText(*arg, ports, direction);
    }
    std::string preferred;
    // Joins the names in quotes: A and B become "A", "B". Only the first goes without a comma.
    for (const std::string& name : PreferredPortNames(1)) {
        preferred += (preferred.empty() ? "\"" : ", \"") + name + "\"";
    }
    return std::string("No MIDI ") + direction + " port has a preferred name (" + preferred +
           "); choose one with " + (isOut ? "--out" : "--in") + " NAME|ADDRESS|INDEX. The " +
           direction + " ports are:\n" + PortListing(ports) + (ports.empty() ? NoPortsHint() : "");
}

std::string PortListing(const std::vector<MidiPort>& ports) {
    if (ports.empty()) {
        return "  (none)\n";
    }
    std::string text;
    // Numbers start at 0 and follow the order of ports, so they fit only this very list.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        text += "  " + std::to_string(i) + ": " + Printable(ports[i].name) + "  (" +
                ports[i].backend + " " + Printable(AddressText(ports[i].address)) + ")\n";
    }
    return text;
}

}  // namespace ferd::cli
