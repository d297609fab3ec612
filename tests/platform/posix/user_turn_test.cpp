// Turns: one holder at a time, the next one waits for the turn to end, a turn kept too long is
// passed by, and no lock folder means no turn but no wait either.
#include "platform/user_turn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/posix/scratch_folder.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::ScratchFolder;

TEST(UserTurn, TheNextWaitsUntilTheTurnEnds) {
    ScratchFolder folder;
    std::atomic<bool> ended{false};
    auto first = std::make_unique<CUserTurn>(CUserTurn::Wait(folder.path, "open", 1s));
    ASSERT_TRUE(first->Held());
    std::thread holder([&] {
        std::this_thread::sleep_for(100ms);
        ended.store(true);
        first.reset();
    });
    const CUserTurn second = CUserTurn::Wait(folder.path, "open", 60s);
    EXPECT_TRUE(second.Held());
    EXPECT_TRUE(ended.load());
    holder.join();
}

TEST(UserTurn, WithoutTheTurnTheStepGoesAhead) {
    struct Case {
        const char* name;
        bool otherHolds;
        bool folderUsable;
    };
    const Case cases[] = {
        {"a holder that keeps it past the limit", true, true},
        {"a turn of another name is no obstacle", false, true},
        {"no lock folder", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const auto folder = c.folderUsable ? scratch.path : scratch.path / "missing" / "deeper";
        const CUserTurn other = CUserTurn::Wait(folder, c.otherHolds ? "open" : "other", 1s);
        const CUserTurn turn = CUserTurn::Wait(folder, "open", 50ms);
        EXPECT_EQ(turn.Held(), c.folderUsable && !c.otherHolds);
    }
}

}  // namespace
}  // namespace ferd
