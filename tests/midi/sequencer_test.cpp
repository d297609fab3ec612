// The sequencer backend's parts that need no sequencer: the cards' substreams behind its ports,
// the kernel's output room as /proc tells it, and the lists that show each device once.
#include <gtest/gtest.h>

#include <algorithm>

#include "midi/route_plan.h"
#include "midi/sequencer/kernel_output_room.h"
#include "midi/sequencer/sequencer_client.h"
#include "midi/sequencer/sequencer_ports.h"

namespace ferd {
namespace {

TEST(SequencerPorts, CardPortsMapToSubstreams) {
    EXPECT_EQ(AddressText(SubstreamOfPort(1, 0)), "hw:1,0,0");
    EXPECT_EQ(AddressText(SubstreamOfPort(1, 3)), "hw:1,0,3");
    EXPECT_EQ(AddressText(SubstreamOfPort(2, 33)), "hw:2,1,1");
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
    const auto sequencer = [](const char* name, int client, std::optional<RawMidiAddress> card) {
        return MidiPort{.name = name,
                        .backend = "ALSA sequencer",
                        .address = SequencerAddress{.client = client, .port = 0},
                        .hardware = card};
    };
    constexpr RawMidiAddress kCard{.card = 1, .device = 0, .subdevice = 0};
    const std::vector<MidiPort> all = {
        {.name = "USB Audio Device", .backend = "ALSA", .address = kCard, .hardware = kCard},
        sequencer("Midi Through Port-0", 14, std::nullopt),
        sequencer("USB Audio Device MIDI 1", 20, kCard),
        // A card whose RawMIDI is not listed (not readable by us): kept.
        sequencer("Other Card MIDI 1", 24, RawMidiAddress{.card = 2, .device = 0, .subdevice = 0}),
        {.name = "ferd-devsim",
         .backend = "JACK",
         .address = JackAddress{.port = "ferd-devsim:in"}},
    };
    std::vector<std::string> kept;
    for (const MidiPort& port : EachDeviceOnce(all)) {
        kept.push_back(AddressText(port.address));
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"hw:1,0,0", "14:0", "24:0", "ferd-devsim:in"}));
}

}  // namespace
}  // namespace ferd
