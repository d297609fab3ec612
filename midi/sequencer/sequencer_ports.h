// The ALSA sequencer's ports: listing them, and the sound card's RawMIDI substream behind a
// card's port.
#pragma once

#include <alsa/asoundlib.h>

#include <optional>
#include <vector>

#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "midi/sequencer/kernel_output_room.h"

namespace ferd {

// Every port of another client that can be subscribed in the direction (our inputs list the
// ports we can read from), named after the port, addressed "client:port", in client and port
// order; a sound card's port carries its card, device and subdevice in `hardware`. Empty when
// the sequencer is not there.
[[nodiscard]] std::vector<MidiPort> ListSequencerPorts(PortDirection direction);

// Opens a sequencer handle, non-blocking; null when there is no sequencer. Looks for the
// kernel's device first: alsa-lib would print its failure to open it on stderr.
[[nodiscard]] snd_seq_t* OpenSequencer(int streams);

// A card's port's substream, from the card of its client and its port number (the kernel gives
// each RawMIDI device 32 port numbers, one per subdevice).
[[nodiscard]] RawMidiAddress SubstreamOfPort(int card, int port);

}  // namespace ferd
