// The ports a desktop with PipeWire lists: a card by RawMIDI and through the sequencer, the
// sequencer's own port, and the bridge's JACK copies of them beside a program's JACK port.
#pragma once

#include <vector>

#include "midi/midi_port.h"

namespace ferd::test {

inline constexpr RawMidiAddress kDesktopCard{.card = 1, .device = 0, .subdevice = 0};

// As listed, before LinkBridgedPorts: the bridge's ports know their sequencer port only.
inline std::vector<MidiPort> DesktopPorts() {
    const auto bridge = [](const char* port, SequencerAddress of) {
        return MidiPort{.name = "Midi-Bridge",
                        .backend = "JACK",
                        .address = JackAddress{.port = port, .bridgeOf = of},
                        .server = "default"};
    };
    return {
        {.name = "USB Audio Device",
         .backend = "ALSA",
         .address = kDesktopCard,
         .hardware = kDesktopCard},
        {.name = "Midi Through Port-0",
         .backend = "ALSA sequencer",
         .address = SequencerAddress{.client = 14, .port = 0}},
        {.name = "USB Audio Device MIDI 1",
         .backend = "ALSA sequencer",
         .address = SequencerAddress{.client = 20, .port = 0},
         .hardware = kDesktopCard},
        bridge("Midi-Bridge:Midi Through:(capture_0) Midi Through Port-0",
               {.client = 14, .port = 0}),
        bridge("Midi-Bridge:USB Audio Device:(capture_0) USB Audio Device MIDI 1",
               {.client = 20, .port = 0}),
        // A sequencer port we cannot see: the bridge is the only way there.
        bridge("Midi-Bridge:Other:(capture_0) Other", {.client = 24, .port = 0}),
        {.name = "synth",
         .backend = "JACK",
         .address = JackAddress{.port = "synth:midi_in"},
         .server = "default"},
    };
}

}  // namespace ferd::test
