// Which device a chosen port locks, as the system's backends key it: backend, server and
// address, so that like-named devices of two JACK servers stay apart and an ALSA device is one
// whichever way it is reached. Opens nothing.
#include <gtest/gtest.h>

#include "midi/system_midi_backends.h"

namespace ferd {
namespace {

MidiPort Jack(const char* name, const char* port, const char* server) {
    return {
        .name = name, .backend = "JACK", .address = JackAddress{.port = port}, .server = server};
}

MidiPort Sequencer(const char* name, int client, int port, std::optional<RawMidiAddress> card) {
    return {.name = name,
            .backend = "ALSA sequencer",
            .address = SequencerAddress{.client = client, .port = port},
            .hardware = card};
}

TEST(BackendKeys, EachBackendNamesItsDevice) {
    const auto services = MakeMidiServices(SystemMidiBackends());
    constexpr RawMidiAddress kCard{.card = 1, .device = 0, .subdevice = 0};
    constexpr RawMidiAddress kCardsSecond{.card = 1, .device = 0, .subdevice = 1};
    struct Case {
        MidiPort port;
        DeviceKey expected;
    };
    const Case cases[] = {
        {{.name = "USB Audio Device", .backend = "ALSA", .address = kCard},
         {"alsa", "", "hw:1,0,0"}},
        {Jack("Synth", "Synth:midi_in", "default"), {"jack", "default", "Synth:midi_in"}},
        {Jack("Synth", "Synth:midi_in", "studio"), {"jack", "studio", "Synth:midi_in"}},
        // A port of no backend of the list keeps what it says.
        {{.name = "VARO Lyre Series",
          .backend = "loopback",
          .address = TextAddress{"2"},
          .server = "b"},
         {"loopback", "b", "2"}},
        // A card's port is one device by RawMIDI, through the sequencer and through a MIDI
        // bridge: one lock.
        {{.name = "USB Audio Device", .backend = "ALSA", .address = kCard, .hardware = kCard},
         {"alsa", "", "hw:1,0,0"}},
        {Sequencer("USB Audio Device MIDI 1", 20, 0, kCard), {"alsa", "", "hw:1,0,0"}},
        {Sequencer("USB Audio Device MIDI 2", 20, 1, kCardsSecond), {"alsa", "", "hw:1,0,1"}},
        {{.name = "Midi-Bridge",
          .backend = "JACK",
          .address = JackAddress{.port = "Midi-Bridge:playback_0",
                                 .bridgeOf = SequencerAddress{.client = 20, .port = 0}},
          .hardware = kCard,
          .server = "default"},
         {"alsa", "", "hw:1,0,0"}},
        // A program's port has no card: its own key, apart from any card's.
        {Sequencer("VMPK Output", 128, 0, std::nullopt), {"alsa-seq", "", "128:0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(services->KeyOf(c.port), c.expected)
            << AddressText(c.port.address) << " " << c.port.server;
    }
    // The name a list shows plays no part: " (2)" is a second device of the same name.
    EXPECT_EQ(services->KeyOf(Jack("Synth (2)", "Synth-01:midi_in", "default")).address,
              "Synth-01:midi_in");
}

}  // namespace
}  // namespace ferd
