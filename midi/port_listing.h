// Listing a direction's ports as lists show them: each name unique within the listing.
#pragma once

#include <vector>

#include "midi/midi_port.h"
#include "midi/midi_services.h"

namespace ferd {

// What a list shows of a sound card's port that is reachable both by RawMIDI and through the
// sequencer: both entries (ferdupdate, where an address chooses exactly), or the RawMIDI one only
// (the window: each device once; it is reached through the sequencer when RawMIDI is busy).
enum class PortListMode { Every, EachDeviceOnce };

// The ports without the sequencer ports of the cards' ports that RawMIDI lists too, and without
// the MIDI bridge's JACK ports of listed sequencer ports.
[[nodiscard]] std::vector<MidiPort> EachDeviceOnce(std::vector<MidiPort> ports);

// Window thread. One fresh listing; identical names get " (2)", " (3)" in the listing's order.
[[nodiscard]] std::vector<MidiPort> ListPorts(IMidiServices& services, PortDirection direction,
                                              PortListMode mode);

}  // namespace ferd
