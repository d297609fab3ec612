// Which way a chosen port is reached: a pure plan from the port and the current listing, which the
// open then follows once, with the reason as data for the summary.
#pragma once

#include <optional>
#include <span>
#include <string>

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
    // device is reached by ALSA instead.
    bool aroundBridge = false;
};

// Why the device opened is reached by another path than the one chosen.
struct RouteTaken {
    bool aroundBridge = false;
    bool sequencerBecauseHeld = false;
};

// listing: the sequencer ports of the direction (others are passed over).
[[nodiscard]] RoutePlan PlanRoute(const MidiPort& chosen, std::span<const MidiPort> listing);

// For the summary: why the path is not the one chosen, then what the backend adds (inner, such as
// "through PipeWire's JACK"); empty when there is nothing to say.
[[nodiscard]] std::string RouteText(const RouteTaken& taken, const std::string& inner);

}  // namespace ferd
