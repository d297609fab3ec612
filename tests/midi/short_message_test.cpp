// Short messages, as the tests send them: packed lowest byte first, unpacked to as many wire
// bytes as their status byte calls for.
#include <gtest/gtest.h>

#include "tests/support/short_message.h"

namespace ferd::test {
namespace {

TEST(ShortMessage, PacksStatusAndDataLowestFirst) {
    EXPECT_EQ(PackShortMessage(0x90, 0x3C, 0x7F), 0x007F3C90u);
}

TEST(ShortMessage, TakesAsManyBytesAsItsStatusCallsFor) {
    struct Case {
        std::uint32_t packed;
        std::size_t length;
    };
    for (const Case& c :
         {Case{0x007F3C90, 3}, Case{0x00000BC0, 2}, Case{0x000040D0, 2}, Case{0x00402AE0, 3},
          Case{0x000010F1, 2}, Case{0x002010F2, 3}, Case{0x000005F3, 2}, Case{0x000000F8, 1},
          Case{0x000000FE, 1}, Case{0x00007F3C, 0},  // running status: no status byte
          Case{0x000000F0, 0},                       // System Exclusive is not a short message
          Case{0x000000F7, 0}}) {
        const ShortMessageBytes message = UnpackShortMessage(c.packed);
        EXPECT_EQ(message.length, c.length) << std::hex << c.packed;
    }
    const ShortMessageBytes note = UnpackShortMessage(PackShortMessage(0x90, 0x3C, 0x7F));
    EXPECT_EQ(note.bytes, (std::array<std::uint8_t, 3>{0x90, 0x3C, 0x7F}));
}

}  // namespace
}  // namespace ferd::test
