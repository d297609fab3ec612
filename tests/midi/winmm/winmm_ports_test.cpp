// WinMM's device lists as ports, and finding a listed device again when the list has changed.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>

#include "midi/winmm/winmm_input.h"
#include "midi/winmm/winmm_ports.h"
#include "midi/winmm/winmm_services.h"
#include "tests/midi/winmm/fake_winmm.h"

namespace ferd {
namespace {

using test::CFakeWinMm;

// A port cut down to what these tests compare, so that a whole list is checked at once, order
// included.
struct Listed {
    std::string name;
    std::string address;
    bool operator==(const Listed&) const = default;
};

// A wrong backend is a non-fatal failure here, so the names and addresses are still compared by
// the caller.
std::vector<Listed> Summary(const std::vector<MidiPort>& ports) {
    std::vector<Listed> listed;
    for (const MidiPort& port : ports) {
        EXPECT_EQ(port.backend, "WinMM");
        listed.push_back({port.name, AddressText(port.address)});
    }
    return listed;
}

TEST(WinMmPorts, ListsEachDeviceNumberedLikeTheOtherBackends) {
    CFakeWinMm api;
    api.SetInputs({u"USB MIDI", u"Synth", u"USB MIDI", std::nullopt, u"USB MIDI (2)"});
    api.SetOutputs({u"Synth", u"Synth"});
    EXPECT_EQ(Summary(ListWinMm(api, PortDirection::Input)),
              (std::vector<Listed>{{"USB MIDI", "in:0"},
                                   {"Synth", "in:1"},
                                   {"USB MIDI (3)", "in:2"},  // a device already has "(2)"
                                   {"MIDI input 4", "in:3"},  // its capabilities failed
                                   {"USB MIDI (2)", "in:4"}}));
    // Outputs are numbered apart from inputs: the first "Synth" stays plain although an input has
    // that name too.
    EXPECT_EQ(Summary(ListWinMm(api, PortDirection::Output)),
              (std::vector<Listed>{{"Synth", "out:0"}, {"Synth (2)", "out:1"}}));
}

// A port is found again only if its index still carries the listed name; neither half is enough
// alone.
TEST(WinMmPorts, APortOfAChangedListIsNoLongerThere) {
    auto api = std::make_shared<CFakeWinMm>();
    api->SetInputs({u"Synth", u"USB MIDI", u"USB MIDI"});
    api->SetOutputs({u"USB MIDI"});
    const auto services = MakeMidiServices({MakeWinMmBackend(api)});
    const std::vector<MidiPort> inputs = services->ListInputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(FindWinMmDevice(*api, inputs[2], PortDirection::Input), 2u);
    // The direction counts as well: the output list has a "USB MIDI" of its own, yet an input port
    // finds nothing there.
    EXPECT_EQ(FindWinMmDevice(*api, inputs[2], PortDirection::Output), std::nullopt);

    // The synth was unplugged: index 1 is now the second "USB MIDI", index 2 is gone.
    api->SetInputs({u"USB MIDI", u"USB MIDI"});
    // Index 1 still exists, but it is now listed as "USB MIDI (2)", while the port was listed as
    // "USB MIDI".
    EXPECT_EQ(FindWinMmDevice(*api, inputs[1], PortDirection::Input), std::nullopt);
    // The name "USB MIDI (2)" is still in the list, now at index 1, but the port's own index 2 is
    // past the end.
    EXPECT_EQ(FindWinMmDevice(*api, inputs[2], PortDirection::Input), std::nullopt);
    EXPECT_EQ(FindWinMmDevice(*api, inputs[0], PortDirection::Input), std::nullopt);
    // The same stale port through the services: the refusal comes from the lookup, before the
    // driver is asked to open anything.
    const auto opened = services->OpenInput(inputs[2], [](auto) {}, {}, {});
    EXPECT_EQ(opened.connection, nullptr);
    EXPECT_EQ(opened.failure, MidiOpenFailure::NoSuchPort);
    EXPECT_EQ(api->Snapshot().opensTried, 0u);  // never another device in its place

    // Only the backend is changed; name and address still fit a present device, so the refusal
    // rests on the backend alone.
    MidiPort other = services->ListOutputs().front();
    other.backend = "ALSA";
    EXPECT_EQ(services->OpenOutput(other, {}, {}).failure, MidiOpenFailure::NoSuchPort);
}

TEST(WinMmPorts, TheServicesOpenTheListedDevices) {
    auto api = std::make_shared<CFakeWinMm>();
    api->SetInputs({u"Synth", u"USB MIDI"});
    api->SetOutputs({u"USB MIDI"});
    const auto services = MakeMidiServices({MakeWinMmBackend(api)});
    EXPECT_FALSE(services->InputIsRealTime(services->ListInputs().at(1)));
    // Declared before the input so that it outlives the connection whose callback fills it. It
    // takes one value: a second delivery would throw in set_value.
    std::promise<std::vector<std::uint8_t>> received;
    auto input = services->OpenInput(services->ListInputs().at(1),
                                     [&received](std::span<const std::uint8_t> bytes) {
                                         received.set_value({bytes.begin(), bytes.end()});
                                     },
                                     {}, {});
    ASSERT_NE(input.connection, nullptr);
    auto output = services->OpenOutput(services->ListOutputs().at(0), {}, {});
    ASSERT_NE(output.connection, nullptr);
    // A second open of a device in use is refused as busy.
    EXPECT_EQ(services->OpenOutput(services->ListOutputs().at(0), {}, {}).failure,
              MidiOpenFailure::Busy);

    const std::vector<std::uint8_t> request{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    EXPECT_EQ(output.connection->Send(request), MidiSendResult::Sent);
    EXPECT_EQ(api->Snapshot().sent.at(0), request);
    // A delivery needs a buffer to land in, so wait until the input has lent its full set.
    ASSERT_TRUE(api->WaitLent(kWinMmInBuffers));
    // Asserted, because after a failed delivery the get() below would wait forever.
    ASSERT_TRUE(api->Deliver(request));
    EXPECT_EQ(received.get_future().get(), request);
}

TEST(WinMmPorts, ARefusedOpenSaysWhy) {
    struct Case {
        WinMmResult result;
        MidiOpenFailure failure;
    };
    const Case cases[] = {
        {kWinMmAllocated, MidiOpenFailure::Busy},
        {kWinMmBadDeviceId, MidiOpenFailure::NoSuchPort},
        {kWinMmNoDriver, MidiOpenFailure::NoSuchPort},
        {kWinMmNoDevice, MidiOpenFailure::NoSuchPort},
        {kWinMmNoMemory, MidiOpenFailure::DeviceError},
    };
    // A new fake for each row; its devices are listed normally, so the failure can only come from
    // the open itself.
    for (const Case& c : cases) {
        auto api = std::make_shared<CFakeWinMm>();
        api->SetInputs({u"Synth"});
        api->SetOutputs({u"Synth"});
        api->FailOpens(c.result);
        const auto services = MakeMidiServices({MakeWinMmBackend(api)});
        const auto input = services->OpenInput(services->ListInputs().at(0), [](auto) {}, {}, {});
        const auto output = services->OpenOutput(services->ListOutputs().at(0), {}, {});
        EXPECT_EQ(input.connection, nullptr);
        EXPECT_EQ(output.connection, nullptr);
        EXPECT_EQ(input.failure, c.failure) << c.result;
        EXPECT_EQ(output.failure, c.failure) << c.result;
    }
}

}  // namespace
}  // namespace ferd
