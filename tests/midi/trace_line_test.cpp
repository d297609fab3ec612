// The line both programs' traces are made of: the kernel test compares two traces line by line.
#include "midi/trace_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace ferd {
namespace {

TEST(TraceLine, StampDirectionSizeAndUppercaseHex) {
    struct Case {
        double seconds;
        const char* direction;
        std::vector<std::uint8_t> message;
        const char* expected;
    };
    const Case cases[] = {
        {1.2345678, "OUT", {0xF0, 0x01, 0xAB, 0xF7}, "  1.234568 OUT 4 F0 01 AB F7"},
        {0, "IN ", {0xF0, 0xF7}, "  0.000000 IN  2 F0 F7"},
        {12345.5, "IN ", {}, "12345.500000 IN  0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TraceLine(c.seconds, c.direction, c.message), c.expected);
    }
}

}  // namespace
}  // namespace ferd
