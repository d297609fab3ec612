// Port names that share a name are numbered.
#include <gtest/gtest.h>

#include "midi/port_names.h"

namespace ferd {
namespace {

using Names = std::vector<std::string>;

// The first holder keeps its bare name and counting starts at 2; results stay at their inputs'
// positions.
TEST(PortNames, LaterPortsOfOneNameAreNumberedInOrder) {
    EXPECT_EQ(
        MakeUniquePortNames({"USB Audio Device", "Synth", "USB Audio Device", "USB Audio Device"}),
        (Names{"USB Audio Device", "Synth", "USB Audio Device (2)", "USB Audio Device (3)"}));
    EXPECT_EQ(MakeUniquePortNames({}), Names{});
}

TEST(PortNames, ANumberedNameThatADeviceAlreadyHasIsSkipped) {
    EXPECT_EQ(MakeUniquePortNames({"A", "A (2)", "A"}), (Names{"A", "A (2)", "A (3)"}));
    // The taken name comes last here, so numbering must know the whole list before it picks (3).
    EXPECT_EQ(MakeUniquePortNames({"A", "A", "A (2)"}), (Names{"A", "A (3)", "A (2)"}));
}

}  // namespace
}  // namespace ferd
