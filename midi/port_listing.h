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

// Window thread. One fresh listing; identical names get " (2)", " (3)" in the listing's order.
[[nodiscard]] std::vector<MidiPort> ListPorts(IMidiServices& services, PortDirection direction,
                                              PortListMode mode);

}  // namespace ferd
