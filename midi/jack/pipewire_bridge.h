// PipeWire's ALSA MIDI bridge shows each sequencer port of the system as a JACK port of its
// client "Midi-Bridge", with an alias that names the port: "alsa:seq:default:client_20:capture_0".
// Such a port is the same device as the sequencer port (and the card's RawMIDI port behind it),
// reached through two more layers: the bridge hands a long System Exclusive message to the kernel
// unpaced, and the kernel drops what does not fit its buffer (docs/platform-notes.md, "The MIDI
// bridge").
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

}  // namespace ferd
