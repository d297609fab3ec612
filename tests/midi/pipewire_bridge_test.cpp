// PipeWire's MIDI bridge: its JACK ports are the sequencer's ports (and the cards' RawMIDI ports
// behind them) once more.
#include "midi/jack/pipewire_bridge.h"

#include <gtest/gtest.h>

#include "midi/route_plan.h"
#include "tests/midi/desktop_ports.h"

namespace ferd {
namespace {

// Of all the aliases a port carries, only one of the form alsa:seq:…:client_N:capture_M or
// playback_M gives the address N:M, wherever it stands in the list: client_20 with playback_1
// reads as 20:1. Missing digits, another direction word or a client number as large as 99999 give
// no port instead of a wrong one. The second test starts from whole port lists, which are linked
// in place and then thinned to one entry per device.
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
        const auto port = BridgedSequencerPort(c.aliases);
        EXPECT_EQ(port ? AddressText(*port) : "", c.port);
    }
}

TEST(PipeWireBridge, ABridgedCardPortIsThatCardsDevice) {
    auto ports = test::DesktopPorts();
    LinkBridgedPorts(ports);
    // Reads through the reference, so it sees the ports as linked. std::get throws for an address
    // that is no JackAddress, so ask only for JACK ports.
    const auto bridgeOf = [&](std::size_t i) {
        return std::get<JackAddress>(ports[i].address).bridgeOf;
    };
    EXPECT_EQ(ports[3].hardware, std::nullopt) << "Midi Through is no card's";
    EXPECT_EQ(bridgeOf(3), (SequencerAddress{.client = 14, .port = 0}));
    EXPECT_EQ(ports[4].hardware, ports[0].hardware) << "one device lock with hw:1,0,0";
    EXPECT_EQ(bridgeOf(5), std::nullopt) << "nothing to go around to";

    // The window lists each device once: the bridge's copies of listed ports go.
    std::vector<std::string> once;
    for (const MidiPort& port : EachDeviceOnce(ports)) {
        once.push_back(AddressText(port.address));
    }
    // Order counts in this comparison, and Midi-Bridge:Other stays although it is a bridge port.
    EXPECT_EQ(once,
              (std::vector<std::string>{"hw:1,0,0", "14:0", "Midi-Bridge:Other:(capture_0) Other",
                                        "synth:midi_in"}));
}

}  // namespace
}  // namespace ferd
