// What a view chose for an update, and the update the session prepared from it: the ports, their
// devices held. The session applies the rules (placeholder firmware, the preferred names, the
// locks) once for every view.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "midi/midi_port.h"

namespace ferd {

// The chosen ports, as ListOutputs and ListInputs gave them; none for no choice (opening it then
// fails).
struct SessionPorts {
    std::optional<MidiPort> out;
    std::optional<MidiPort> in;
};

// The port that the preferred names pick from a fresh listing (the highest place that carries
// one).
struct PreferredPort {};
// The port of a fresh listing with this exact name, else this address, else at this decimal
// place.
struct NamedPort {
    std::string text;
};
// How a view names one port: as it listed it (none: opening it fails), by a text, or not at all.
using PortPick = std::variant<std::optional<MidiPort>, NamedPort, PreferredPort>;

struct UpdateChoice {
    PortPick out = PreferredPort{};
    PortPick in = PreferredPort{};
    // Placeholder images would leave a real device unusable: written only when asked for.
    bool allowPlaceholder = false;
};

// An update ready for OpenPorts: its ports, whose devices are held from here.
struct PreparedUpdate {
    SessionPorts ports;
    // Which ports the preferred names chose.
    bool outPreferred = false;
    bool inPreferred = false;
};

// The port named, addressed or numbered by text in ports.
[[nodiscard]] std::optional<MidiPort> FindPort(const std::string& text,
                                               const std::vector<MidiPort>& ports);

}  // namespace ferd
