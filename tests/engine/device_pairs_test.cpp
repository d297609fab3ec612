// Which devices a listing holds: copy n's preselected input and output are device n's pair.
#include <gtest/gtest.h>

#include "engine/device_pairs.h"

namespace ferd {
namespace {

// Compares the pairs FindDevicePairs finds in small input and output listings, in order of copy
// number. An expected pair is the copy number, then zero-based positions in the input and output
// lists; a name without a suffix counts as copy 1.
TEST(DevicePairs, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> in, out;
        std::vector<DevicePair> expected;
    };
    // In the third row copy 3 is input 0 and output 1, hence {3, 0, 1}. A missing side is -1, as
    // for copy 2 in the row after it.
    const Case cases[] = {
        {"no device", {"Midi Through"}, {"Midi Through"}, {}},
        {"one device", {"x", "USB Audio Device"}, {"USB Audio Device"}, {{1, 1, 0}}},
        {"copies in any order, paired by their number",
         {"USB Audio Device (3)", "USB Audio Device", "USB Audio Device (2)"},
         {"USB Audio Device (2)", "USB Audio Device (3)", "USB Audio Device"},
         {{1, 1, 2}, {2, 2, 0}, {3, 0, 1}}},
        {"a copy with an input but no output is half a device",
         {"USB Audio Device", "USB Audio Device (2)"},
         {"USB Audio Device"},
         {{1, 0, 0}, {2, 1, -1}}},
        {"the other preferred names pair too, across names",
         {"VARO Lyre Series (2)", "VARO Lyre Series"},
         {"USB Audio Device", "USB Audio Device (2)"},
         {{1, 1, 0}, {2, 0, 1}}},
        {"a gap in the numbers", {"USB Audio Device (4)"}, {"USB Audio Device (4)"}, {{4, 0, 0}}},
        {"copies past the limit are not looked for",
         {"USB Audio Device (21)"},
         {"USB Audio Device (21)"},
         {}},
    };
    for (const Case& c : cases) {
        // The limit of 20 is what leaves copy 21 out.
        EXPECT_EQ(FindDevicePairs(c.in, c.out, 20), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ferd
