// Port names that share a name are numbered; short messages are unpacked to their wire bytes.
#include <gtest/gtest.h>

#include "midi/port_names.h"
#include "midi/short_message.h"

namespace ferd {
namespace {

using Names = std::vector<std::string>;

// The first port keeps the bare name and counting starts at (2). Other names in between don't
// disturb it.
TEST(PortNames, LaterPortsOfOneNameAreNumberedInOrder) {
    EXPECT_EQ(
        MakeUniquePortNames({"USB Audio Device", "Synth", "USB Audio Device", "USB Audio Device"}),
        (Names{"USB Audio Device", "Synth", "USB Audio Device (2)", "USB Audio Device (3)"}));
    EXPECT_EQ(MakeUniquePortNames({}), Names{});
}

TEST(PortNames, ANumberedNameThatADeviceAlreadyHasIsSkipped) {
    EXPECT_EQ(MakeUniquePortNames({"A", "A (2)", "A"}), (Names{"A", "A (2)", "A (3)"}));
    // The second A becomes (3) although the real "A (2)" comes after it, so the whole list has to
    // be known before numbers are given.
    EXPECT_EQ(MakeUniquePortNames({"A", "A", "A (2)"}), (Names{"A", "A (3)", "A (2)"}));
}

TEST(ShortMessage, PacksStatusAndDataLowestFirst) {
    // 0x90 | 0x3C << 8 | 0x7F << 16 gives 0x007F3C90.
    EXPECT_EQ(PackShortMessage(0x90, 0x3C, 0x7F), 0x007F3C90u);
}

TEST(ShortMessage, TakesAsManyBytesAsItsStatusCallsFor) {
    struct Case {
        std::uint32_t packed;
        std::size_t length;
    };
    // The length follows from the status in the lowest byte alone: 0x0BC0 gives 2, 0xF8 gives 1.
    // Length 0 means there is nothing to send.
    for (const Case& c :
         {Case{0x007F3C90, 3}, Case{0x00000BC0, 2}, Case{0x000040D0, 2}, Case{0x00402AE0, 3},
          Case{0x000010F1, 2}, Case{0x002010F2, 3}, Case{0x000005F3, 2}, Case{0x000000F8, 1},
          Case{0x000000FE, 1}, Case{0x00007F3C, 0},  // running status: no status byte
          Case{0x000000F0, 0},                       // System Exclusive is not a short message
          Case{0x000000F7, 0}}) {
        const ShortMessageBytes message = UnpackShortMessage(c.packed);
        EXPECT_EQ(message.length, c.length) << std::hex << c.packed;
    }
    // Packing and unpacking must agree on the byte order, so the round trip returns the same three
    // bytes.
    const ShortMessageBytes note = UnpackShortMessage(PackShortMessage(0x90, 0x3C, 0x7F));
    EXPECT_EQ(note.bytes, (std::array<std::uint8_t, 3>{0x90, 0x3C, 0x7F}));
}

}  // namespace
}  // namespace ferd
