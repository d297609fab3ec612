// The sleep hold on Windows: taken at once by a thread of its own, let go by Release, by the
// object's end and not by a move.
#include <gtest/gtest.h>

#include <utility>

#include "platform/sleep_inhibitor.h"

namespace ferd {
namespace {

TEST(SleepInhibitorWin, HeldFromTakeUntilReleaseAndCarriedByAMove) {
    CSleepInhibitor hold = CSleepInhibitor::Take("ferd-test");
    ASSERT_TRUE(hold.IsHeld()) << hold.Problem();
    EXPECT_TRUE(hold.Problem().empty());
    CSleepInhibitor moved = std::move(hold);
    EXPECT_TRUE(moved.IsHeld());
    EXPECT_FALSE(hold.IsHeld());  // NOLINT(bugprone-use-after-move): what a move leaves
    moved.Release();
    EXPECT_FALSE(moved.IsHeld());
    moved.Release();  // twice is harmless
    EXPECT_TRUE(CSleepInhibitor::Take("ferd-test").IsHeld()) << "and it can be taken again";
}

}  // namespace
}  // namespace ferd
