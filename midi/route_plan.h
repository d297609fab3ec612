// Which way a chosen port is reached: a pure plan from the port and the current listing, which the
// open then follows once, with the reason as data for the summary; and which listed ports are one
// device reached two ways. The one place besides the backend list that tells backends apart.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_port.h"

namespace ferd {

struct RoutePlan {
    // What is opened.
    MidiPort first;
    // Opened instead when RawMIDI refuses `first` as held by another program (most often the
    // sequencer's own MIDI driver for a subscriber such as a desktop's MIDI bridge): the same
    // card's sequencer port.
    std::optional<MidiPort> whenHeld{};
    // The chosen port is a MIDI bridge's JACK port (PipeWire's), which loses long messages: its
    // device is reached by ALSA instead (see docs/platform-notes.md, 'The MIDI bridge').
    bool aroundBridge = false;
};

// Why the device opened is reached by another path than the one chosen.
struct RouteTaken {
    bool aroundBridge = false;
    bool sequencerBecauseHeld = false;
};

// listing: the ports of the direction as last listed.
[[nodiscard]] RoutePlan PlanRoute(const MidiPort& chosen, std::span<const MidiPort> listing);

// Gives each bridge's JACK port (bridgeOf set) the hardware of the sequencer port it stands for,
// so that a card's port is one device whichever way it is reached; a port whose sequencer port is
// not in the list loses its bridgeOf (the bridge is then the only way to it).
void LinkBridgedPorts(std::vector<MidiPort>& ports);

// The ports without the sequencer ports of the cards' ports that RawMIDI lists too, and without
// the MIDI bridge's JACK ports of listed sequencer ports.
[[nodiscard]] std::vector<MidiPort> EachDeviceOnce(std::vector<MidiPort> ports);

// For the summary: why the path is not the one chosen, then what the backend adds (inner, such as
// "through PipeWire's JACK"); empty when there is nothing to say.
[[nodiscard]] std::string RouteText(const RouteTaken& taken, const std::string& inner);

}  // namespace ferd
