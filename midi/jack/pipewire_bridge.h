// PipeWire's ALSA MIDI bridge shows each sequencer port of the system as a JACK port of its
// client "Midi-Bridge", with an alias that names the port: "alsa:seq:default:client_20:capture_0".
// Such a port is the same device as the sequencer port (and the card's RawMIDI port behind it),
// reached through two more layers: the bridge hands a long System Exclusive message to the kernel
// unpaced, and the kernel drops what does not fit its buffer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_port.h"

namespace ferd {

// The sequencer port that one of the aliases names, if any does.
[[nodiscard]] std::optional<SequencerAddress> BridgedSequencerPort(
    std::span<const std::string> aliases);

// Gives each bridge's JACK port (bridgeOf set) the hardware of the sequencer port it stands for,
// so that a card's port is one device whichever way it is reached; a port whose sequencer port is
// not in the list loses its bridgeOf (the bridge is then the only way to it).
void LinkBridgedPorts(std::vector<MidiPort>& ports);

}  // namespace ferd
