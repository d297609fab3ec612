// PipeWire's MIDI bridge: its JACK ports are the sequencer's ports (and the cards' RawMIDI ports
// behind them) once more, and are reached by ALSA instead.
#include "midi/jack/pipewire_bridge.h"

#include <gtest/gtest.h>

#include "midi/port_list.h"

namespace ferd {
namespace {

TEST(PipeWireBridge, TheAliasNamesTheSequencerPort) {
    struct Case {
        std::vector<std::string> aliases;
        const char* port;  // empty: none
    };
    const Case cases[] = {
        {{"alsa:seq:default:client_20:capture_0", "USB Audio Device:USB Audio Device MIDI 1"},
         "20:0"},
        {{"USB Audio Device:USB Audio Device MIDI 1", "alsa:seq:default:client_20:playback_1"},
         "20:1"},
        {{"alsa:seq:hw:client_128:capture_12"}, "128:12"},
        {{}, ""},
        {{"a2j:USB Audio Device [20] (capture): USB Audio Device MIDI 1"}, ""},
        {{"alsa:seq:default:client_x:capture_0"}, ""},
        {{"alsa:seq:default:client_20:capture_"}, ""},
        {{"alsa:seq:default:client_20:monitor_0"}, ""},
        {{"alsa:seq:default:client_99999:capture_0"}, ""},
        {{"alsa:pcm:0:front:0:playback"}, ""},
        {{"alsa:seq:client_20:capture_0"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aliases.empty() ? "(none)" : c.aliases.front());
        EXPECT_EQ(BridgedSequencerPort(c.aliases).value_or(""), c.port);
    }
}

// What the bridge lists beside ALSA's own ports, as a desktop with PipeWire shows them.
std::vector<MidiEndpoint> DesktopPorts() {
    return {
        {.backend = MidiBackend::RawMidi,
         .name = "USB Audio Device",
         .address = "hw:1,0,0",
         .hardware = "1,0,0"},
        {.backend = MidiBackend::Sequencer, .name = "Midi Through Port-0", .address = "14:0"},
        {.backend = MidiBackend::Sequencer,
         .name = "USB Audio Device MIDI 1",
         .address = "20:0",
         .hardware = "1,0,0"},
        {.backend = MidiBackend::Jack,
         .name = "Midi-Bridge",
         .address = "Midi-Bridge:Midi Through:(capture_0) Midi Through Port-0",
         .bridgeOf = "14:0"},
        {.backend = MidiBackend::Jack,
         .name = "Midi-Bridge",
         .address = "Midi-Bridge:USB Audio Device:(capture_0) USB Audio Device MIDI 1",
         .bridgeOf = "20:0"},
        // A sequencer port we cannot see: the bridge is the only way there.
        {.backend = MidiBackend::Jack,
         .name = "Midi-Bridge",
         .address = "Midi-Bridge:Other:(capture_0) Other",
         .bridgeOf = "24:0"},
        {.backend = MidiBackend::Jack, .name = "synth", .address = "synth:midi_in"},
    };
}

TEST(PipeWireBridge, ABridgedCardPortIsThatCardsDeviceAndIsOpenedByAlsa) {
    auto ports = DesktopPorts();
    LinkBridgedPorts(ports);
    EXPECT_EQ(ports[3].hardware, "") << "Midi Through is no card's";
    EXPECT_EQ(ports[3].bridgeOf, "14:0");
    EXPECT_EQ(ports[4].hardware, "1,0,0") << "one device lock with hw:1,0,0";
    EXPECT_EQ(ports[5].bridgeOf, "") << "nothing to go around to";

    struct Case {
        std::size_t index;
        std::optional<MidiBackend> backend;  // of the port opened instead; none: the JACK port
        const char* address;
    };
    for (const Case& c :
         {Case{3, MidiBackend::Sequencer, "14:0"}, Case{4, MidiBackend::RawMidi, "hw:1,0,0"},
          Case{5, std::nullopt, ""}, Case{6, std::nullopt, ""}, Case{0, std::nullopt, ""}}) {
        SCOPED_TRACE(ports[c.index].address);
        const auto alsa = AroundTheBridge(ports[c.index]);
        ASSERT_EQ(alsa.has_value(), c.backend.has_value());
        if (alsa) {
            EXPECT_EQ(alsa->backend, *c.backend);
            EXPECT_EQ(alsa->address, c.address);
            EXPECT_EQ(alsa->name, ports[c.index].name);
        }
    }

    // The window lists each device once: the bridge's copies of listed ports go.
    std::vector<std::string> once;
    for (const MidiEndpoint& endpoint : EachDeviceOnce(ports)) {
        once.push_back(endpoint.address);
    }
    EXPECT_EQ(once,
              (std::vector<std::string>{"hw:1,0,0", "14:0", "Midi-Bridge:Other:(capture_0) Other",
                                        "synth:midi_in"}));
}

}  // namespace
}  // namespace ferd
