// Services over a list of backends, shown with two in-process backends that the product never
// names: each is one entry of the list, listed in the list's order, opened and keyed by its own.
#include <gtest/gtest.h>

#include <memory>

#include "midi/midi_backend.h"
#include "midi/midi_out_port.h"
#include "midi/port_listing.h"
#include "tests/support/loopback/loopback_backend.h"

namespace ferd {
namespace {

TEST(BackendServices, EachPortListsOpensAndLocksThroughItsOwnBackend) {
    const auto first = std::make_shared<CLoopbackBackend>("first");
    const auto second = std::make_shared<CLoopbackBackend>("second");
    // The same name and id on both: only the backend tells them apart.
    const int firstSynth = first->AddOutput("Synth");
    const int secondSynth = second->AddOutput("Synth");
    ASSERT_EQ(firstSynth, secondSynth);
    second->SetRealTimeInputs(true);
    const int secondInput = second->AddInput("Pads");
    const auto services = MakeMidiServices({first, second});

    const std::vector<MidiPort> outs =
        ListPorts(*services, PortDirection::Output, PortListMode::Every);
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(outs[0].backend, "first") << "in the list's order";
    EXPECT_EQ(outs[1].backend, "second");
    EXPECT_EQ(outs[1].name, "Synth (2)");

    CMidiOutPort out(services);
    ASSERT_TRUE(out.Open(outs[1]));
    EXPECT_TRUE(second->IsOpen(secondSynth));
    EXPECT_FALSE(first->IsOpen(firstSynth));
    EXPECT_NE(services->KeyOf(outs[0]), services->KeyOf(outs[1]));
    EXPECT_EQ(services->KeyOf(outs[1]).backend, "second");

    EXPECT_TRUE(services->InputIsRealTime(second->PortOf(secondInput)));
    EXPECT_FALSE(services->InputIsRealTime(first->PortOf(firstSynth)));

    // A port of a backend the list does not hold opens nothing.
    MidiPort stranger = outs[0];
    stranger.backend = "third";
    CMidiOutPort other(services);
    EXPECT_FALSE(other.Open(stranger));
    EXPECT_EQ(other.LastOpenFailure(), MidiOpenFailure::NoSuchPort);
    EXPECT_FALSE(first->IsOpen(firstSynth));
}

}  // namespace
}  // namespace ferd
