// The route plan: which port is opened for a chosen one, what stands by when RawMIDI is held,
// and the reason told in the summary. Pure: no ALSA, no JACK.
#include "midi/route_plan.h"

#include <gtest/gtest.h>

#include "midi/jack/pipewire_bridge.h"
#include "tests/midi/desktop_ports.h"

namespace ferd {
namespace {

TEST(RoutePlan, EachChosenPortOpensItsPlannedWay) {
    std::vector<MidiPort> listing = test::DesktopPorts();
    LinkBridgedPorts(listing);
    struct Case {
        std::size_t chosen;
        const char* first;     // the address opened
        const char* backend;   // of that port
        const char* whenHeld;  // the address opened when RawMIDI is held; empty: none
        bool aroundBridge;
    };
    const Case cases[] = {
        // A card by RawMIDI: its sequencer port stands by.
        {0, "hw:1,0,0", "ALSA", "20:0", false},
        // A sequencer port is opened as it is, a card's or not.
        {1, "14:0", "ALSA sequencer", "", false},
        {2, "20:0", "ALSA sequencer", "", false},
        // The bridge's copy of a program's sequencer port: that port, by ALSA.
        {3, "14:0", "ALSA sequencer", "", true},
        // The bridge's copy of a card's port: the card by RawMIDI, then its sequencer port.
        {4, "hw:1,0,0", "ALSA", "20:0", true},
        // A bridge's port whose sequencer port we cannot see, and a program's JACK port: JACK.
        {5, "Midi-Bridge:Other:(capture_0) Other", "JACK", "", false},
        {6, "synth:midi_in", "JACK", "", false},
    };
    for (const Case& c : cases) {
        const MidiPort& chosen = listing[c.chosen];
        SCOPED_TRACE(AddressText(chosen.address));
        const RoutePlan plan = PlanRoute(chosen, listing);
        EXPECT_EQ(AddressText(plan.first.address), c.first);
        EXPECT_EQ(plan.first.backend, c.backend);
        EXPECT_EQ(plan.first.name, chosen.name) << "the device keeps the name the user chose";
        EXPECT_EQ(plan.first.hardware, chosen.hardware) << "and its lock";
        EXPECT_EQ(plan.whenHeld ? AddressText(plan.whenHeld->address) : "", c.whenHeld);
        EXPECT_EQ(plan.aroundBridge, c.aroundBridge);
    }
}

// A card whose sequencer port is not in the listing (no sequencer) has nothing to stand by, and a
// listing of another card's ports lends none.
TEST(RoutePlan, NothingStandsByWithoutTheCardsOwnSequencerPort) {
    const std::vector<MidiPort> desktop = test::DesktopPorts();
    const MidiPort& card = desktop[0];
    EXPECT_FALSE(PlanRoute(card, {}).whenHeld);
    MidiPort otherCards = desktop[2];
    otherCards.hardware = RawMidiAddress{.card = 2, .device = 0, .subdevice = 0};
    EXPECT_FALSE(PlanRoute(card, std::vector<MidiPort>{otherCards}).whenHeld);
}

TEST(RoutePlan, TheReasonReadsInTheOrderThePathWasTaken) {
    struct Case {
        RouteTaken taken;
        const char* inner;
        const char* text;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{}, "through PipeWire's JACK", "through PipeWire's JACK"},
        {{.sequencerBecauseHeld = true},
         "",
         "through the ALSA sequencer: RawMIDI is held by another program"},
        {{.aroundBridge = true},
         "",
         "by ALSA, around PipeWire's MIDI bridge, which loses long messages"},
        {{.aroundBridge = true, .sequencerBecauseHeld = true},
         "",
         "by ALSA, around PipeWire's MIDI bridge, which loses long messages; through the ALSA "
         "sequencer: RawMIDI is held by another program"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RouteText(c.taken, c.inner), c.text) << c.text;
    }
}

}  // namespace
}  // namespace ferd
