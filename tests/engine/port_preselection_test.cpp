// Preselection: exact names, the instance number, the highest matching position.
#include <gtest/gtest.h>

#include "engine/port_preselection.h"

namespace ferd {
namespace {

// Checks the names a port may have for a given instance, and which port of a list is chosen by
// them. PreselectPort is expected to return the zero-based position of the last port that equals
// one of the names, or -1. The Japanese name is spelled as UTF-8 bytes, so it does not depend on
// the encoding of the source.
const std::string kJapanese =
    "USB \xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xAA "
    "\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9";

TEST(PortPreselection, PreferredNames) {
    EXPECT_EQ(PreferredPortNames(1),
              (std::vector<std::string>{kJapanese, "USB Audio Device", "VARO Lyre Series"}));
    EXPECT_EQ(PreferredPortNames(3),
              (std::vector<std::string>{kJapanese + " (3)", "USB Audio Device (3)",
                                        "VARO Lyre Series (3)"}));
}

TEST(PortPreselection, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> ports;
        int instance;
        int expected;
    };
    // In the first case positions 0 and 2 both match and 2 wins; the second swaps the two names
    // and still gives 2, so the order of the preferred names plays no part. For instance 3 neither
    // the plain name nor the one with (2) counts, which leaves position 0.
    const Case cases[] = {
        {"highest matching position wins",
         {"VARO Lyre Series", "Midi Through", "USB Audio Device"},
         1,
         2},
        {"table order does not matter", {"USB Audio Device", "x", "VARO Lyre Series", "y"}, 1, 2},
        {"letter case differs", {"usb audio device", "USB AUDIO DEVICE"}, 1, -1},
        {"extra blank", {"USB Audio Device ", " USB Audio Device"}, 1, -1},
        {"empty list", {}, 1, -1},
        {"the Japanese name", {"a", kJapanese, "b"}, 1, 1},
        {"instance 3 takes the numbered names only",
         {"USB Audio Device (3)", "USB Audio Device", "VARO Lyre Series (2)"},
         3,
         0},
        {"instance 3, Japanese numbered", {kJapanese + " (3)", kJapanese}, 3, 0},
        {"instance 1 ignores numbered names", {"USB Audio Device (2)"}, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreselectPort(c.ports, c.instance), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ferd
