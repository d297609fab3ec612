// Which device a chosen port locks: backend, server and address, so that like-named devices of
// two JACK servers stay apart and an ALSA device is one whichever way it is reached.
#include <gtest/gtest.h>

#include "session/device_key.h"

namespace ferd {
namespace {

TEST(DeviceKeyOf, EachBackendNamesItsDevice) {
    struct Case {
        PortEntry entry;
        DeviceKey expected;
    };
    const Case cases[] = {
        {{"USB Audio Device", MidiBackend::RawMidi, "hw:1,0,0", ""}, {"alsa", "", "hw:1,0,0"}},
        {{"Synth", MidiBackend::Jack, "Synth:midi_in", "default"},
         {"jack", "default", "Synth:midi_in"}},
        {{"Synth", MidiBackend::Jack, "Synth:midi_in", "studio"},
         {"jack", "studio", "Synth:midi_in"}},
        {{"VARO Lyre Series", MidiBackend::Loopback, "2", "b"}, {"loopback", "b", "2"}},
        // A card's port is one device by RawMIDI and through the sequencer: one lock.
        {{"USB Audio Device", MidiBackend::RawMidi, "hw:1,0,0", "", "1,0,0"},
         {"alsa", "", "hw:1,0,0"}},
        {{"USB Audio Device MIDI 1", MidiBackend::Sequencer, "20:0", "", "1,0,0"},
         {"alsa", "", "hw:1,0,0"}},
        {{"USB Audio Device MIDI 2", MidiBackend::Sequencer, "20:1", "", "1,0,1"},
         {"alsa", "", "hw:1,0,1"}},
        // A program's port has no card: its own key, apart from any card's.
        {{"VMPK Output", MidiBackend::Sequencer, "128:0", "", ""}, {"alsa-seq", "", "128:0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceKeyOf(c.entry), c.expected) << c.entry.address << " " << c.entry.server;
    }
    // The name a list shows plays no part: " (2)" is a second device of the same name.
    EXPECT_EQ(DeviceKeyOf({"Synth (2)", MidiBackend::Jack, "Synth-01:midi_in", "default"}).address,
              "Synth-01:midi_in");
}

}  // namespace
}  // namespace ferd
