// Answers that come later than their wait, followed by refused blocks: the replies name no
// block, so from the late answer on every answer may be taken for the wrong block. Whatever the
// pattern, the update ends with the flash as the plan prescribes, or with a failure; never
// "completed" over a wrong flash.
#include <gtest/gtest.h>

#include "engine/engine_limits.h"
#include "engine/failure_causes.h"
#include "tests/engine/simulator_bench.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using sim::CountRange;
using sim::SimulatorConfig;

// Where the late answer falls: the reply's number (counted from the identity reply) and the
// write-block message it answers (counted from the first block).
struct Position {
    const char* name;
    std::uint32_t reply;
    std::uint32_t write;
};

void PrintTo(const Position& position, std::ostream* out) {
    *out << position.name;
}

constexpr std::chrono::milliseconds kLateBy[] = {1050ms, 1500ms, 3000ms, 10000ms};
constexpr std::uint32_t kRefusals[] = {0, 1, 2, 32};

struct Tally {
    int completed = 0;
    int failed = 0;
    int falseSuccesses = 0;
};

void RunLateAnswers(const Position& at, Tally& tally) {
    for (const std::chrono::milliseconds late : kLateBy) {
        for (const std::uint32_t refusals : kRefusals) {
            SCOPED_TRACE(std::string(at.name) + ", late by " + std::to_string(late.count()) +
                         " ms, then " + std::to_string(refusals) + " refused blocks");
            SimulatorConfig config;
            config.faults.delayReplies = CountRange::Only(at.reply);
            config.faults.delayBy = late;
            // The late block's resend is the next message; the refusals meet the blocks after it.
            if (refusals > 0) {
                config.faults.failWrites = {at.write + 2, at.write + 1 + refusals};
            }
            test::CSimulatorBench bench(config);
            const UpdateOutcome outcome = bench.engine.RunUpdate();
            const bool flashRight = bench.device.FlashMatchesPlan();
            if (outcome.result == UpdateOutcome::Result::Completed) {
                ++tally.completed;
                tally.falseSuccesses += flashRight ? 0 : 1;
                EXPECT_TRUE(flashRight) << "completed over a wrong flash";
                // An answer that comes within the fence's wait is settled there, whatever
                // follows; a later one may cost the row's read-back.
                if (late < limits::kBlockWait + limits::kFenceWait) {
                    EXPECT_EQ(outcome.verification.rowsVerified, 0) << "no row read back";
                }
            } else {
                ++tally.failed;
                ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
                // A few refusals are recovered from; only a block refused to the limit fails.
                EXPECT_EQ(refusals, 32u) << FailureText(*outcome.failure);
            }
        }
    }
}

class LateAnswers : public ::testing::TestWithParam<Position> {};

TEST_P(LateAnswers, NeverCompleteOverAWrongFlash) {
    Tally tally;
    RunLateAnswers(GetParam(), tally);
    EXPECT_EQ(tally.falseSuccesses, 0);
}

// One position per test, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Positions, LateAnswers,
                         ::testing::Values(Position{"first block of row 11", 242, 233},
                                           Position{"middle of row 11", 1000, 991},
                                           Position{"last block of row 11", 1812, 1803},
                                           Position{"row 12, the plan's last block", 1813, 1804}));

}  // namespace
}  // namespace ferd
