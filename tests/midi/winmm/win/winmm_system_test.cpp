// The system's WinMM service itself: on a machine without MIDI devices (Wine here) the lists are
// empty and a port of another list opens nothing.
#include <gtest/gtest.h>

#include "midi/winmm/winmm_services.h"

namespace ferd {
namespace {

TEST(WinMmSystem, ListsWithoutDevicesAreEmpty) {
    const auto services = MakeMidiServices({MakeWinMmBackend(CreateSystemWinMm())});
    ASSERT_NE(services, nullptr);
    const std::vector<MidiPort> inputs = services->ListInputs();
    const std::vector<MidiPort> outputs = services->ListOutputs();
    if (!inputs.empty() || !outputs.empty()) {
        GTEST_SKIP() << "this machine has MIDI devices";
    }
    const MidiPort missing{
        .name = "Synth",
        .backend = "WinMM",
        .address = WinMmAddress{.direction = PortDirection::Input, .device = 0, .name = "Synth"}};
    EXPECT_EQ(services->OpenInput(missing, [](auto) {}, {}, {}).failure,
              MidiOpenFailure::NoSuchPort);
    const MidiPort missingOut{
        .name = "Synth",
        .backend = "WinMM",
        .address = WinMmAddress{.direction = PortDirection::Output, .device = 0, .name = "Synth"}};
    EXPECT_EQ(services->OpenOutput(missingOut, {}, {}).failure, MidiOpenFailure::NoSuchPort);
}

}  // namespace
}  // namespace ferd
