// The input-loss warning: nothing when nothing was lost, each count when something was, and only
// what the update at hand lost.
#include "session/input_loss.h"

#include <gtest/gtest.h>

#include <string>

namespace ferd {
namespace {

// Losses are plain counts, checked here in two steps: the text made from one set of counts, and
// the difference between two readings of them. The session's port counters run on across updates,
// so a warning about one update has to be made from such a difference. All counts at zero give an
// empty text, which stands for no warning.
TEST(InputLoss, TheWarningTellsWhatWasLostAndNothingWhenNothingWas) {
    struct Case {
        const char* name;
        InputLoss loss;
        const char* counts;  // "" for no warning
    };
    // Once anything was lost, the first two counts are both told, even at 0; the clause on
    // requests is added only when its count is above 0.
    const Case cases[] = {
        {"nothing", {}, ""},
        {"an overrun",
         {.overrunBytes = 97},
         "97 bytes overran its buffer, 0 messages found its "
         "queue full"},
        {"a full queue",
         {.queueFull = 12},
         "0 bytes overran its buffer, 12 messages found its "
         "queue full"},
        {"a flood of requests",
         {.queueFull = 3, .unanswered = 5000},
         "0 bytes overran its buffer, 3 messages found its queue full, 5000 requests of the device "
         "came faster than 40 a second and were not answered"},
        {"requests unanswered and nothing else",
         {.unanswered = 1},
         "0 bytes overran its buffer, 0 messages found its queue full, 1 requests of the device "
         "came faster than 40 a second and were not answered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string warning = InputLossWarning(c.loss);
        if (std::string(c.counts).empty()) {
            EXPECT_EQ(warning, "");
            continue;
        }
        // The whole text is compared, so a change to the wording around the counts fails here too.
        EXPECT_EQ(warning,
                  std::string("This updater's MIDI input dropped data during the update (") +
                      c.counts +
                      "); answers that went missing were waited for, asked for again or "
                      "read back.");
    }
}

TEST(InputLoss, SinceCountsOnlyTheGrowth) {
    // One count for each direction: overrunBytes falls, queueFull grows by 9 - 4 = 5, unanswered
    // stays the same.
    const InputLoss before{.overrunBytes = 10, .queueFull = 4, .unanswered = 7};
    const InputLoss now{.overrunBytes = 3, .queueFull = 9, .unanswered = 7};
    const InputLoss since = now.Since(before);
    EXPECT_EQ(since.overrunBytes, 0u) << "a reopened port counts from 0 again";
    EXPECT_EQ(since.queueFull, 5u);
    EXPECT_EQ(since.unanswered, 0u);
    // One count above zero is enough for a loss, though the other two are 0.
    EXPECT_FALSE(since.None());
    EXPECT_TRUE(before.Since(before).None());
}

}  // namespace
}  // namespace ferd
