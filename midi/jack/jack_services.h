// The JACK MIDI ports of other clients, named after their client, and opening one of them
// through our client, one for the input and the output.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/jack/jack_clients.h"
#include "midi/midi_port.h"
#include "midi/midi_services.h"

namespace ferd {

// The name of the server that our clients reach: $JACK_DEFAULT_SERVER, else "default", as
// libjack chooses it.
[[nodiscard]] std::string JackServerName();

// Empty when no JACK server runs (none is started). Sorted by client name; a client's ports keep
// the server's order. Our own clients are left out. Every port there is at one moment, also
// while other clients come and go. Asked through a client of clients while one is open. Each
// port names JackServerName() as its server.
[[nodiscard]] std::vector<MidiPort> ListJackPorts(CJackClients& clients, PortDirection direction);

// Returns once the connection with the device's port is part of the graph the server runs, so
// that the first message is not lost; no connection when no server runs, the port is gone, the
// server refused or did not connect within kJackConnectLimit. gone is told on the connection's
// watcher thread (or on a sending thread that found the device gone).
// The input and the output each have a client of clients of their own; either may be opened and
// closed first.
// While the connection is open, its watcher thread cuts every other connection of our port and,
// for an output, of every other port into the device's input (also those there before the
// open), and tells strangers of each; the tally's epoch grows as soon as the server tells of one.
[[nodiscard]] MidiOpenResult<IMidiInputConnection> OpenJackInput(CJackClients& clients,
                                                                 const MidiPort& port,
                                                                 MidiInputSink sink,
                                                                 DeviceGoneHandler gone,
                                                                 StrangerWatch strangers);
[[nodiscard]] MidiOpenResult<IMidiOutputConnection> OpenJackOutput(CJackClients& clients,
                                                                   const MidiPort& port,
                                                                   DeviceGoneHandler gone,
                                                                   StrangerWatch strangers);

}  // namespace ferd
