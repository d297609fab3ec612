// The JACK MIDI ports of other clients, named after their client, and opening one of them
// through a client of our own.
#pragma once

#include <memory>
#include <vector>

#include "midi/midi_services.h"
#include "midi/port_list.h"

namespace ferd {

// Empty when no JACK server runs (none is started). Sorted by client name; a client's ports keep
// the server's order. Our own clients are left out.
[[nodiscard]] std::vector<MidiEndpoint> ListJackPorts(PortDirection direction);

// Null when no server runs or the port is gone.
[[nodiscard]] std::unique_ptr<IMidiInputConnection> OpenJackInput(const MidiEndpoint& endpoint,
                                                                  MidiInputSink sink);
[[nodiscard]] std::unique_ptr<IMidiOutputConnection> OpenJackOutput(const MidiEndpoint& endpoint);

}  // namespace ferd
