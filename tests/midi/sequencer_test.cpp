// The sequencer backend's parts that need no sequencer: addresses, the kernel's output room as
// /proc tells it, and the lists that show each device once.
#include <gtest/gtest.h>

#include <algorithm>

#include "midi/port_list.h"
#include "midi/sequencer/kernel_output_room.h"
#include "midi/sequencer/sequencer_client.h"
#include "midi/sequencer/sequencer_ports.h"

namespace ferd {
namespace {

TEST(SequencerAddress, OnlyTwoNumbersInRange) {
    struct Case {
        const char* text;
        std::optional<SequencerAddress> expected;
    };
    const Case cases[] = {
        {"20:0", SequencerAddress{20, 0}},
        {"128:3", SequencerAddress{128, 3}},
        {"255:255", SequencerAddress{255, 255}},
        {"256:0", std::nullopt},
        {"20:", std::nullopt},
        {":0", std::nullopt},
        {"20:0x", std::nullopt},
        {"-1:0", std::nullopt},
        {"hw:1,0,0", std::nullopt},
        {"ferd-devsim:in", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSequencerAddress(c.text), c.expected) << c.text;
    }
}

TEST(SequencerPorts, CardPortsMapToSubstreams) {
    EXPECT_EQ(HardwareText(SubstreamOfPort(1, 0)), "1,0,0");
    EXPECT_EQ(HardwareText(SubstreamOfPort(1, 3)), "1,0,3");
    EXPECT_EQ(HardwareText(SubstreamOfPort(2, 33)), "2,1,1");
    const auto parsed = ParseHardware("2,1,1");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->card, 2);
    EXPECT_EQ(parsed->device, 1);
    EXPECT_EQ(parsed->subdevice, 1);
    for (const char* bad : {"", "1,0", "1,0,0,0", "a,0,0", "1,-1,0", "1,0,0 "}) {
        EXPECT_FALSE(ParseHardware(bad).has_value()) << bad;
    }
}

// What the kernel shows of a USB MIDI card with two ports while one output is open.
constexpr const char* kProcText =
    "USB Audio Device\n"
    "\n"
    "Output 0\n"
    "  Tx bytes     : 9412\n"
    "  Owner PID    : 812\n"
    "  Mode         : native\n"
    "  Buffer size  : 4096\n"
    "  Avail        : 3840\n"
    "Output 1\n"
    "  Tx bytes     : 0\n"
    "Input 0\n"
    "  Rx bytes     : 120\n"
    "  Owner PID    : 812\n"
    "  Buffer size  : 4096\n"
    "  Avail        : 0\n"
    "  Overruns     : 0\n";

TEST(KernelOutputRoom, ReadsTheOpenOutputsAvail) {
    EXPECT_EQ(OutputRoomIn(kProcText, 0), std::optional<std::size_t>(3840));
    // Not open: no room told (the input's Avail below is not an output's).
    EXPECT_EQ(OutputRoomIn(kProcText, 1), std::nullopt);
    EXPECT_EQ(OutputRoomIn(kProcText, 2), std::nullopt);
    EXPECT_EQ(OutputRoomIn("", 0), std::nullopt);
    EXPECT_EQ(OutputRoomIn("Output 0\n  Avail        : lots\n", 0), std::nullopt);
    // Output 10 is not Output 1.
    EXPECT_EQ(OutputRoomIn("Output 10\n  Avail : 7\n", 1), std::nullopt);
}

TEST(KernelOutputRoom, NoSuchCardTellsNothing) {
    EXPECT_EQ(CKernelOutputRoom({.card = 97, .device = 0, .subdevice = 0}).Now(), std::nullopt);
}

// The reader copies each event out of alsa-lib's buffer before the next read reuses it. An
// announcement's address shares its place with a System Exclusive event's pointer: it must come
// through as it was, or the departure of the device's client goes unnoticed.
TEST(CopySequencerEvent, KeepsAnnouncementsAndOwnsSysExBytes) {
    snd_seq_event_t exit{};
    exit.type = SND_SEQ_EVENT_CLIENT_EXIT;
    exit.source = {SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE};
    exit.data.addr = {20, 0};
    const OwnedSequencerEvent announced = CopySequencerEvent(exit);
    EXPECT_EQ(announced.event.data.addr.client, 20);
    EXPECT_EQ(announced.event.data.addr.port, 0);

    std::vector<std::uint8_t> buffer = {0xF0, 0x41, 0x10, 0xF7};
    snd_seq_event_t sysex{};
    sysex.type = SND_SEQ_EVENT_SYSEX;
    sysex.data.ext.len = static_cast<unsigned>(buffer.size());
    sysex.data.ext.ptr = buffer.data();
    const OwnedSequencerEvent copied = CopySequencerEvent(sysex);
    std::fill(buffer.begin(), buffer.end(), 0);  // alsa-lib's next read
    ASSERT_EQ(copied.event.data.ext.len, 4U);
    const auto* bytes = static_cast<const std::uint8_t*>(copied.event.data.ext.ptr);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4),
              (std::vector<std::uint8_t>{0xF0, 0x41, 0x10, 0xF7}));

    sysex.data.ext.ptr = nullptr;  // no bytes at all: an empty piece, never a dangling one
    EXPECT_EQ(CopySequencerEvent(sysex).event.data.ext.len, 0U);
}

TEST(EachDeviceOnce, DropsTheSequencerPortsOfCardsRawMidiLists) {
    const std::vector<MidiEndpoint> all = {
        {MidiBackend::RawMidi, "USB Audio Device", "hw:1,0,0", "1,0,0"},
        {MidiBackend::Sequencer, "Midi Through Port-0", "14:0", ""},
        {MidiBackend::Sequencer, "USB Audio Device MIDI 1", "20:0", "1,0,0"},
        // A card whose RawMIDI is not listed (not readable by us): kept.
        {MidiBackend::Sequencer, "Other Card MIDI 1", "24:0", "2,0,0"},
        {MidiBackend::Jack, "ferd-devsim", "ferd-devsim:in", ""},
    };
    std::vector<std::string> kept;
    for (const MidiEndpoint& endpoint : EachDeviceOnce(all)) {
        kept.push_back(endpoint.address);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"hw:1,0,0", "14:0", "24:0", "ferd-devsim:in"}));
}

}  // namespace
}  // namespace ferd
