// Choosing a port from --in/--out: an exact name first, then an exact address, else a decimal
// index; what is said when none is found; and the port lists as messages and --list show them.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "midi/midi_port.h"
#include "session/session_refusal.h"
#include "session/update_choice.h"

namespace ferd::cli {

struct PortChoiceError {
    std::string message;
};

// The port named, addressed or numbered by arg in ports.
[[nodiscard]] std::variant<MidiPort, PortChoiceError> ChoosePort(const std::string& arg,
                                                                 const std::vector<MidiPort>& ports,
                                                                 const char* direction);

// The port that arg (of --in or --out) names, or without it the one the preferred names pick.
[[nodiscard]] PortPick PickOf(const std::optional<std::string>& arg);

// Why no port was chosen (a PortNotChosen refusal): none is named by in or out, as given, or
// none has a preferred name; the ports listed follow.
[[nodiscard]] std::string NotChosenText(const SessionRefusal& refusal,
                                        const std::optional<std::string>& in,
                                        const std::optional<std::string>& out);

// "  0: name  (JACK ferd-devsim:in)" lines for messages and --list; "  (none)" for no port.
[[nodiscard]] std::string PortListing(const std::vector<MidiPort>& ports);

// What to check when there is no MIDI port at all.
[[nodiscard]] std::string NoPortsHint();

}  // namespace ferd::cli
