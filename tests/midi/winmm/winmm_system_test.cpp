// The system's WinMM service itself: on a machine without MIDI devices (Wine here) the lists are
// empty and an endpoint of another list opens nothing.
#include <gtest/gtest.h>

#include "midi/winmm/winmm_services.h"

namespace ferd {
namespace {

TEST(WinMmSystem, ListsWithoutDevicesAreEmpty) {
    const auto services = CreateWinMmServices(CreateSystemWinMm());
    ASSERT_NE(services, nullptr);
    const std::vector<MidiEndpoint> inputs = services->ListInputs();
    const std::vector<MidiEndpoint> outputs = services->ListOutputs();
    if (!inputs.empty() || !outputs.empty()) {
        GTEST_SKIP() << "this machine has MIDI devices";
    }
    const MidiEndpoint missing{.backend = MidiBackend::WinMm, .name = "Synth", .address = "in:0"};
    EXPECT_EQ(services->OpenInput(missing, [](auto) {}, {}, {}).failure,
              MidiOpenFailure::NoSuchPort);
    const MidiEndpoint missingOut{
        .backend = MidiBackend::WinMm, .name = "Synth", .address = "out:0"};
    EXPECT_EQ(services->OpenOutput(missingOut, {}, {}).failure, MidiOpenFailure::NoSuchPort);
}

}  // namespace
}  // namespace ferd
