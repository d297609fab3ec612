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

namespace ferd {
namespace {

// A backend that lists the ports it is given and answers every open with one failure (or opens),
// counting the opens: enough to follow a route plan without ALSA.
class CScriptedBackend : public IMidiBackend {
public:
    CScriptedBackend(std::string_view name, std::vector<MidiPort> ports, MidiOpenFailure failure)
        : m_Name(name), m_Ports(std::move(ports)), m_Failure(failure) {}
    std::string_view Name() const override { return m_Name; }
    std::vector<MidiPort> List(PortDirection /*direction*/) override { return m_Ports; }
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink,
                                                   DeviceGoneHandler, StrangerWatch) override {
        opened.push_back(AddressText(port.address));
        if (m_Failure != MidiOpenFailure::None) {
            return {nullptr, m_Failure};
        }
        return {std::make_unique<IMidiInputConnection>(), MidiOpenFailure::None};
    }
    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler,
                                                     StrangerWatch) override {
        opened.push_back(AddressText(port.address));
        return {nullptr,
                m_Failure == MidiOpenFailure::None ? MidiOpenFailure::DeviceError : m_Failure};
    }
    DeviceKey KeyOf(const MidiPort& port) const override { return PortKey(port, m_Name); }
    bool InputIsRealTime() const override { return false; }

    std::vector<std::string> opened;

private:
    std::string m_Name;
    std::vector<MidiPort> m_Ports;
    MidiOpenFailure m_Failure;
};

// A card whose RawMIDI stream another program holds is opened through its sequencer port, as the
// plan over the last listing says, and the connection says so; when that fails too the device is
// still the busy one.
TEST(BackendServices, AHeldCardIsOpenedThroughItsSequencerPortOnce) {
    constexpr RawMidiAddress kCard{.card = 1, .device = 0, .subdevice = 0};
    const MidiPort raw{
        .name = "USB Audio Device", .backend = "ALSA", .address = kCard, .hardware = kCard};
    const MidiPort sequencer{.name = "USB Audio Device MIDI 1",
                             .backend = "ALSA sequencer",
                             .address = SequencerAddress{.client = 20, .port = 0},
                             .hardware = kCard};
    struct Case {
        const char* name;
        MidiOpenFailure sequencerFails;
        bool opens;
    };
    for (const Case& c : {Case{"the sequencer opens", MidiOpenFailure::None, true},
                          Case{"the sequencer fails", MidiOpenFailure::DeviceError, false}}) {
        SCOPED_TRACE(c.name);
        const auto held =
            std::make_shared<CScriptedBackend>("ALSA", std::vector{raw}, MidiOpenFailure::Busy);
        const auto standIn = std::make_shared<CScriptedBackend>(
            "ALSA sequencer", std::vector{sequencer}, c.sequencerFails);
        const auto services = MakeMidiServices({held, standIn});
        ASSERT_EQ(services->ListInputs().size(), 2u);
        const auto opened = services->OpenInput(raw, [](auto) {}, {}, {});
        EXPECT_EQ(held->opened, std::vector<std::string>{"hw:1,0,0"});
        EXPECT_EQ(standIn->opened, std::vector<std::string>{"20:0"});
        EXPECT_EQ(opened.connection != nullptr, c.opens);
        if (opened.connection) {
            EXPECT_EQ(opened.connection->Route(),
                      "through the ALSA sequencer: RawMIDI is held by another program");
        } else {
            EXPECT_EQ(opened.failure, MidiOpenFailure::Busy);
        }
        EXPECT_EQ(services->KeyOf(raw), services->KeyOf(sequencer)) << "one device, one lock";
    }
}

}  // namespace
}  // namespace ferd
