// Choosing a port from --in/--out: an exact name first, then an exact address, else a decimal
// index; and the port lists as messages and --list show them.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "midi/midi_port.h"

namespace ferd::cli {

struct PortChoiceError {
    std::string message;
};

// The port named, addressed or numbered by arg in ports.
[[nodiscard]] std::variant<MidiPort, PortChoiceError> ChoosePort(const std::string& arg,
                                                                 const std::vector<MidiPort>& ports,
                                                                 const char* direction);

// The port given by arg (from flag, "--in" or "--out"), or without it the preselected one, as the
// window's first copy would choose it.
[[nodiscard]] std::variant<MidiPort, PortChoiceError> PickPort(
    const std::optional<std::string>& arg, const std::vector<MidiPort>& ports,
    const char* direction, const char* flag);

// "  0: name  (JACK ferd-devsim:in)" lines for messages and --list; "  (none)" for no port.
[[nodiscard]] std::string PortListing(const std::vector<MidiPort>& ports);

// What to check when there is no MIDI port at all.
[[nodiscard]] std::string NoPortsHint();

}  // namespace ferd::cli
