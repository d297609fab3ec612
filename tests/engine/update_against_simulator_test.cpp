// Whole updates against the in-process device simulator on a virtual clock: the device's flash
// afterwards, and the simulator's own faults as the engine meets them.
#include <gtest/gtest.h>

#include "engine/engine_limits.h"
#include "engine/failure_causes.h"
#include "tests/engine/simulator_bench.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using sim::CDeviceSimulator;
using sim::CountRange;
using sim::InitialFlash;
using sim::SimulatorConfig;
using test::Bytes;
using test::CFakeHost;
using test::CVirtualClock;

using CBench = test::CSimulatorBench;

// Looks only at the tail of the host's display log: the completion status, then the unlock, then
// execute going off, as the last three entries in that order. Anything logged after them makes it
// false.
bool EndsCompleted(const CFakeHost& host) {
    const auto display = host.DisplayLog();
    // The size test must come first: on a shorter log the unsigned subtraction below would wrap
    // and index far outside it.
    return display.size() >= 3 &&
           display[display.size() - 3] == "status:Version update completed." &&
           display[display.size() - 2] == "unlock" && display.back() == "execute:off";
}

TEST(UpdateAgainstSimulator, FlashHoldsThePlanAfterAWholeUpdate) {
    struct Case {
        InitialFlash initial;
        // Whether the run must write the boot region; of the four starting states, only
        // CurrentBoot lets the engine skip it.
        bool bootWritten;
    };
    for (const Case& c :
         {Case{InitialFlash::OldFirmware, true}, Case{InitialFlash::CurrentBoot, false},
          Case{InitialFlash::StaleBootStamp, true}, Case{InitialFlash::Erased, true}}) {
        SCOPED_TRACE(static_cast<int>(c.initial));
        SimulatorConfig config;
        config.initialFlash = c.initial;
        CBench bench(config);
        EXPECT_EQ(bench.engine.RunUpdate().result, UpdateOutcome::Result::Completed);
        EXPECT_TRUE(EndsCompleted(bench.host));
        EXPECT_TRUE(bench.host.ErrorBoxes().empty());
        // Ties the simulator's own view of the boot region to the table, so the flash comparison
        // and the block count below rest on the same expectation.
        EXPECT_EQ(bench.device.ExpectsBootRegionWritten(), c.bootWritten);
        EXPECT_TRUE(bench.device.FlashMatchesPlan());
        // Skipping the boot region saves 35 blocks: 1804 - 1769. An exact count also catches
        // blocks sent twice, which would leave the flash correct.
        EXPECT_EQ(bench.device.Counters().blocksWritten, c.bootWritten ? 1804u : 1769u);
        EXPECT_EQ(bench.device.Counters().errorAnswers, 0u);
    }
}

TEST(UpdateAgainstSimulator, SimulatorFaults) {
    struct Case {
        const char* name;
        std::function<void(SimulatorConfig&)> setUp;
        // The exact error boxes, in order. An empty list also means the update must complete.
        std::vector<ErrorId> errors;
        bool flashMatches;
    };
    // The error-count cases come in pairs around a limit: six failed erases are survived and seven
    // are not, 31 failed blocks are survived and 32 are not. A changed retry limit moves both
    // halves of its pair.
    const Case cases[] = {
        {"another device code",
         [](auto& c) {
             c.deviceCode = {0x12, 0x34, 0, 0};
         },
         {ErrorId::IllegalDevice},
         false},
        {"model 6D",
         [](auto& c) {
             c.deviceCode = {0x6D, 0, 0, 0};
         },
         {},
         true},
        {"not in update mode",
         [](auto& c) { c.faults.notInUpdateMode = true; },
         {ErrorId::SetUpdateMode},
         false},
        {"six erase errors",
         [](auto& c) { c.faults.failErases = CountRange::FirstN(6); },
         {},
         true},
        {"seven erase errors",
         [](auto& c) { c.faults.failErases = CountRange::FirstN(7); },
         {ErrorId::TransferError},
         false},
        {"31 block errors",
         [](auto& c) { c.faults.failWrites = CountRange::FirstN(31); },
         {},
         true},
        {"32 block errors",
         [](auto& c) { c.faults.failWrites = CountRange::FirstN(32); },
         {ErrorId::TransferError},
         false},
        {"first reply dropped: the identity request goes out again",
         [](auto& c) { c.faults.dropReplies = CountRange::Only(1); },
         {},
         true},
        {"the device never answers",
         [](auto& c) { c.faults.dropReplies = CountRange::FirstN(1000); },
         {ErrorId::TimeOutError1},
         false},
        {"delayed replies within their waits",
         [](auto& c) {
             c.faults.delayReplies = CountRange::FirstN(20);
             c.faults.delayBy = 900ms;
         },
         {},
         true},
        {"garbled and truncated replies, then recovery",
         [](auto& c) {
             // The two damaged stretches lie apart, so the engine has to recover from the first
             // before it meets the second.
             c.faults.garbleReplies = CountRange{100, 110};
             c.faults.truncateReplies = CountRange{200, 210};
         },
         {},
         true},
        {"unsolicited identity requests after replies",
         [](auto& c) {
             c.faults.unsolicitedAfterReplies = CountRange{1, 50};
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorConfig config;
        config.initialFlash = InitialFlash::OldFirmware;
        // The fault setup runs before the bench is built, because the bench takes its config by
        // value; a later change would not reach the simulator. It follows the initial flash, so a
        // case may replace that too.
        c.setUp(config);
        CBench bench(config);
        const UpdateOutcome outcome = bench.engine.RunUpdate();
        EXPECT_EQ(bench.host.ErrorBoxes(), c.errors);
        EXPECT_EQ(bench.device.FlashMatchesPlan(), c.flashMatches);
        if (c.errors.empty()) {
            EXPECT_EQ(outcome.result, UpdateOutcome::Result::Completed);
            EXPECT_TRUE(EndsCompleted(bench.host));
        } else {
            // A fatal assertion leaves the whole test, so the remaining cases do not run after it.
            ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
            EXPECT_EQ(ErrorOf(*outcome.failure), c.errors.front());
            // A failed update ends on the unlock, whereas a completed one logs execute:off after
            // it.
            EXPECT_EQ(bench.host.DisplayLog().back(), "unlock");
        }
    }
}

// A block the device acknowledges but keeps wrong (a bad cell) is found only by reading back:
// --verify reads it, rewrites its row from the erase, and when the cell stays bad the update
// fails before the finish with the row and the address.
TEST(UpdateAgainstSimulator, VerifyFindsABadCellAndNamesIt) {
    SimulatorConfig config;
    // The count runs over the whole update: 232 blocks go out before row 11, and 232 + 468 = 700.
    // A change to what is written before that row moves the bad block.
    config.faults.corruptBlocks = CountRange::Only(700);  // row 11's 468th block
    CBench bench(config);
    bench.engine.SetOptions({.verifyAll = true});
    const UpdateOutcome outcome = bench.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
    const UpdateFailure& failure = *outcome.failure;
    EXPECT_EQ(failure.cause, Cause::Unverified);
    EXPECT_EQ(failure.row, 11);
    ASSERT_TRUE(failure.address.has_value());
    // The mask drops the offset within a 0x1000-byte block, so any address inside the bad block
    // passes. The 468th block has index 467, or 0x1D3, which gives 0x1DD000 + 0x1D3000 = 0x3B0000.
    EXPECT_EQ(*failure.address & ~0xFFFu, 0x1DD000u + 467u * 0x1000u);
    EXPECT_EQ(outcome.verification.rowsRewritten, limits::kMaxRowRewrites);
    EXPECT_EQ(outcome.verification.rowsVerified, 4) << "rows 3, 5, 7 and 9 read back right";
    // The device must not have received a finish, since row 11 never read back right.
    EXPECT_EQ(bench.device.Counters().finishes, 0u);
}

}  // namespace
}  // namespace ferd
