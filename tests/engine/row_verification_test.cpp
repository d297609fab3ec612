// Rows read back before the finish: which rows are doubted and why, what a read-back that
// differs or gets no answer does, --verify, and the finish's own endings.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine_limits.h"
#include "engine/failure_causes.h"
#include "engine/row_certainty.h"
#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"
#include "tests/support/scripted_device.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::Bytes;
using test::CFakeHost;
using test::CScriptedDevice;
using test::CVirtualClock;

// Kept as int to match the cases' key field, which picks both the script entry to alter and the
// request count to check.
constexpr int kWrite = sysex::kCmdWriteBlock;
constexpr int kFinish = sysex::kCmdFinish;
constexpr int kErase = sysex::kCmdErase;
constexpr int kRead = sysex::kCmdRead;

using Rig = test::ScriptedRig;

// Read requests that reading back the regions of these write rows takes.
int ReadsOf(std::initializer_list<int> writeRows) {
    // Summed per write row without merging: two write rows inside one erased region count that
    // region twice, as each row is read back on its own.
    int reads = 0;
    for (const int row : writeRows) {
        // Each write row is read back over the region its erase row prepared.
        const FlashPlanRow& write = kFlashPlan[static_cast<std::size_t>(row - 1)];
        // Stays 0, and so adds no reads, if no erase row covers the write row's address.
        std::uint32_t size = 0;
        for (const FlashPlanRow& erase : kFlashPlan) {
            // The region is half open: an address equal to erase.address + erase.size belongs to
            // the next region, not to this one.
            if (erase.kind == RowKind::Erase && erase.address <= write.address &&
                erase.address + erase.size > write.address) {
                size = erase.size;
            }
        }
        // Rounds up, since a last piece shorter than kReadPieceSize still takes a whole request: a
        // region of two and a half pieces takes 3 reads.
        reads += static_cast<int>((size + limits::kReadPieceSize - 1) / limits::kReadPieceSize);
    }
    return reads;
}

// Feeds each sequence of events to its own CRowCertainty of 12 rows, then asks about every row, so
// a row doubted too many fails a case just as one missed does.
TEST(RowCertainty, WhatEachAnomalyDoubts) {
    struct Case {
        const char* name;
        std::function<void(CRowCertainty&)> events;
        std::vector<int> doubtful;
    };
    const Case cases[] = {
        {"nothing happened", [](CRowCertainty& c) { c.EnterRow(3); }, {}},
        {"out of step alone doubts nothing: the next fence decides",
         [](CRowCertainty& c) {
             // The stream is back in step before row 4 is entered, so neither row is left in
             // doubt. The next case differs in entering row 4 first.
             c.EnterRow(3);
             c.OutOfStep();
             c.SettledInRow();
             c.EnterRow(4);
         },
         {}},
        {"a row entered out of step is doubtful",
         [](CRowCertainty& c) {
             // Row 3 was entered in step and row 5 after the stream settled, so only row 4,
             // entered in between, is doubted.
             c.EnterRow(3);
             c.OutOfStep();
             c.EnterRow(4);
             c.Settled();
             c.EnterRow(5);
         },
         {4}},
        {"an extra answer doubts every row since the stream last settled",
         [](CRowCertainty& c) {
             // Settled closes row 2, so the doubt starts at row 3. Row 4 is never entered here but
             // is doubted too: the doubt covers the whole range up to the current row.
             c.EnterRow(2);
             c.Settled();
             c.EnterRow(3);
             c.EnterRow(5);
             c.Extra();
         },
         {3, 4, 5}},
        {"a fence inside a row keeps that row open to a later doubt",
         [](CRowCertainty& c) {
             // SettledInRow does not close the row as Settled does: the extra answer still reaches
             // row 3, where after Settled in the case above it did not reach row 2.
             c.EnterRow(3);
             c.SettledInRow();
             c.Extra();
         },
         {3}},
        {"after an answer taken as lost, the next doubt reaches back past it",
         [](CRowCertainty& c) {
             // Row 3 is closed by Settled. Forgiven in row 4 closes nothing, so the extra answer
             // in row 6 reaches back to row 4.
             c.EnterRow(3);
             c.Settled();
             c.EnterRow(4);
             c.Forgiven();
             c.EnterRow(6);
             c.Extra();
         },
         {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRowCertainty certainty(12);
        c.events(certainty);
        std::vector<int> doubtful;
        // Rows are numbered from 1, and the ascending walk gives the list in the order the
        // expected ones are written in.
        for (int row = 1; row <= 12; ++row) {
            if (certainty.IsDoubtful(row)) {
                doubtful.push_back(row);
            }
        }
        EXPECT_EQ(doubtful, c.doubtful);
    }
}

// Reads that the fences of an undisturbed update take: the boot stamp's, and one at each row's end.
constexpr int kPlainReads = 1 + 12;

// Alters the answer to one request by its number among those of its kind, counted from 1, and
// checks the cost in requests. Lost and Drop differ in what the device did: after Lost the block
// is on the flash and is not sent again, after Drop it is not and goes out once more.
TEST(RowVerification, ALostOrRefusedAnswerCostsOneFenceNotARowReadBack) {
    struct Case {
        const char* name;
        int key;
        std::function<Answer(int)> answer;
        int extraWrites;
        int extraErases;
    };
    const Case cases[] = {
        {"a refused block is read, found unwritten and sent again", kWrite,
         [](int nth) { return nth == 2 ? Answer::Status(5) : Answer::Normal(); }, 1, 0},
        {"a block whose answer is lost is read and found written", kWrite,
         [](int nth) { return nth == 2 ? Answer::Lost() : Answer::Normal(); }, 0, 0},
        {"a block that never arrived is read, found unwritten and sent again", kWrite,
         [](int nth) { return nth == 2 ? Answer::Drop() : Answer::Normal(); }, 1, 0},
        {"a lost erase answer is asked for again after a silence", kErase,
         [](int nth) { return nth == 3 ? Answer::Lost() : Answer::Normal(); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.script[c.key] = c.answer;
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
        EXPECT_EQ(outcome.verification.rowsVerified, 0) << "no row read back";
        // A block in doubt costs one fence read on top of the plain ones, 14 instead of 13. A lost
        // erase answer is settled by repeating the erase, with no read.
        EXPECT_EQ(rig.device.Count(kRead), kPlainReads + (c.key == kWrite ? 1 : 0));
        // An undisturbed update sends 1804 blocks and 6 erases, so a refused block makes 1805 and
        // a repeated erase 7.
        EXPECT_EQ(rig.device.Count(kWrite), 1804 + c.extraWrites);
        EXPECT_EQ(rig.device.Count(kErase), 6 + c.extraErases);
        // A fault the engine recovers from by itself is not shown to the user.
        EXPECT_TRUE(rig.host.ErrorBoxes().empty());
    }
}

TEST(RowVerification, ARowWhoseFencesGetNoReplyIsReadBackBeforeTheFinish) {
    Rig rig;
    // Row 3's fence (the fourth read, after the boot stamp's and two rows') goes unanswered, and
    // so does the one asked for after a quiet period: nothing tells which answer was whose.
    rig.device.script[kRead] = [](int nth) {
        return nth == 4 || nth == 5 ? Answer::Drop() : Answer::Normal();
    };
    const UpdateOutcome outcome = rig.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
    // The 13 plain reads include the first unanswered fence, since a dropped request is counted as
    // well. The 1 is the second ask, and the rest reads row 3 back.
    EXPECT_EQ(rig.device.Count(kRead), kPlainReads + 1 + ReadsOf({3}));
    EXPECT_EQ(outcome.verification.rowsVerified, 1);
    // Only answers were missing, not data: the read-back matches and nothing is written again.
    EXPECT_EQ(outcome.verification.rowsRewritten, 0);
    const auto events = rig.host.Events();
    const auto verify = std::find_if(events.begin(), events.end(), [](const UpdateEvent& e) {
        const auto* phase = std::get_if<PhaseEvent>(&e);
        return phase != nullptr && phase->phase == Phase::Verify;
    });
    // Stops the test here if no verify phase was told, since the next line dereferences the
    // iterator.
    ASSERT_NE(verify, events.end());
    EXPECT_EQ(std::get<PhaseEvent>(*verify).row, 3);
    const auto display = rig.host.DisplayLog();
    EXPECT_NE(std::find(display.begin(), display.end(), "status:Verifying row 3"), display.end());
}

TEST(RowVerification, VerifyReadsBackEveryRowOfACleanUpdate) {
    Rig rig;
    rig.engine.SetOptions({.verifyAll = true});
    const UpdateOutcome outcome = rig.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
    EXPECT_EQ(outcome.verification.rowsVerified, 6);
    // The write rows of the plan are 3, 5, 7, 9, 11 and 12; the other six only erase and have no
    // contents of their own to compare.
    EXPECT_EQ(rig.device.Count(kRead), kPlainReads + ReadsOf({3, 5, 7, 9, 11, 12}));
    EXPECT_EQ(rig.device.Count(kFinish), 1);
}

// The engine sees a normal acknowledgement for the missing block, so no doubt arises by itself;
// verifyAll is what gets the row read and the gap found.
TEST(RowVerification, ARowThatReadsBackWrongIsRewrittenFromItsErase) {
    Rig rig;
    rig.engine.SetOptions({.verifyAll = true});
    // The 60th block (row 5's fourth) is acknowledged but never written, as a flaky cell would.
    Bytes ok(8);
    // The 8 bytes are only room to build in; the reply is cut to the length the builder returns.
    ok.resize(BuildOkReply(ok, 0x6E));
    rig.device.script[kWrite] = [ok](int nth) {
        return nth == 60 ? Answer::Raw(ok) : Answer::Normal();
    };
    const UpdateOutcome outcome = rig.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
    EXPECT_EQ(outcome.verification.rowsRewritten, 1);
    // The rewrite begins with the row's erase, hence a seventh one beside the plan's six.
    EXPECT_EQ(rig.device.Count(kErase), 6 + 1);
    // Index 4 is row 5, as rows are numbered from 1.
    const auto image = RowImageBytes(kFlashPlan[4], *CFirmwareSet::BuiltIn());
    ASSERT_TRUE(image);
    // Compares from the start of the flash, so it relies on row 5 being written at address 0.
    EXPECT_TRUE(std::equal(image->begin(), image->end(), rig.device.Flash().begin()));
}

// The refused second block needs a fence, which gets no reply, so row 3 stays in doubt. The update
// still goes through the rest of the plan; before the finish row 3 is read back first, and each
// unanswered read-back leads to a rewrite until kMaxRowRewrites is used up.
TEST(RowVerification, ADeviceThatDoesNotAnswerReadsFailsWithTheRowAndAddress) {
    Rig rig;
    rig.device.script[kWrite] = [](int nth) {
        return nth == 2 ? Answer::Status(5) : Answer::Normal();
    };
    // The boot stamp is read; no read after it is answered.
    rig.device.script[kRead] = [](int nth) { return nth == 1 ? Answer::Normal() : Answer::Drop(); };
    const UpdateOutcome outcome = rig.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
    const UpdateFailure& failure = *outcome.failure;
    EXPECT_EQ(failure.cause, Cause::Unverified);
    EXPECT_EQ(failure.row, 3);
    EXPECT_EQ(FailureText(failure), "The device's flash could not be verified: row 3 at 0x23000.");
    EXPECT_EQ(Describe(failure).exit, ExitCode::TransferError);
    EXPECT_EQ(rig.host.ErrorBoxes(), std::vector<ErrorId>{ErrorId::FlashUnverified});
    EXPECT_EQ(outcome.verification.rowsRewritten, limits::kMaxRowRewrites);
    // All six planned erases were made, and the extra ones all belong to row 3: the update ends
    // there, before any later row is rewritten.
    EXPECT_EQ(rig.device.Count(kErase), 6 + limits::kMaxRowRewrites);
    EXPECT_EQ(rig.device.Count(kFinish), 0) << "no finish over an unverified flash";
}

TEST(RowVerification, AStrangersAnswersAreDoubtedAndItsReturnStopsTheUpdate) {
    {
        Rig rig;
        // The notice is given from inside the device's handling of a block, so it lands in the
        // middle of the write phase while an answer is awaited.
        rig.device.script[kWrite] = [&](int nth) {
            if (nth == 100) {
                rig.engine.NotifyStranger(false);  // cut at once
            }
            return Answer::Normal();
        };
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
        // A lower bound, since how many rows the doubt covers is not what this test fixes.
        EXPECT_GE(outcome.verification.rowsVerified, 1);
    }
    {
        Rig rig;
        rig.device.script[kWrite] = [&](int nth) {
            if (nth == 100) {
                rig.engine.NotifyStranger(false);
            } else if (nth == 200) {
                rig.engine.NotifyStranger(true);  // back after being cut
            }
            return Answer::Normal();
        };
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(outcome.failure->cause, Cause::Stranger);
        EXPECT_EQ(FailureName(*outcome.failure), "stranger-connected");
        // The 200th block is counted because it was already on its way when the notice came; a
        // 201st would mean the engine went on.
        EXPECT_EQ(rig.device.Count(kWrite), 200) << "nothing is sent once it came back";
    }
}

// A block send that the output held (it took nothing for its whole limit) skips the block's
// fence, since a read would wait on the same output: the block goes out again, and its row is
// read back whole before the finish, however the update goes on from there.
TEST(RowVerification, ARowWithAHeldBlockSendIsReadBackWholeBeforeTheFinish) {
    for (const SendResult held : {SendResult::Stalled, SendResult::TimedOut}) {
        SCOPED_TRACE(static_cast<int>(held));
        Rig rig;
        // Counts sends at the output, where the held one is seen too, although the device never
        // gets it. Declared inside the loop, it starts again at 0 for each send result.
        int writes = 0;
        // The 60th block send (row 5's fourth block) waits 5 s and never reaches the device.
        rig.host.output = [&](const Bytes& message) {
            // The command is the fifth byte, so shorter messages are ruled out before it is read.
            // The increment comes last so that only block writes are counted.
            if (message.size() > 4 && message[4] == kWrite && ++writes == 60) {
                rig.clock.Pause(5s);
                return held;
            }
            return SendResult::Sent;
        };
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
        EXPECT_EQ(outcome.verification.rowsVerified, 1);
        const auto events = rig.host.Events();
        const auto phaseAt = [&](Phase phase) {
            return std::find_if(events.begin(), events.end(), [phase](const UpdateEvent& e) {
                const auto* p = std::get_if<PhaseEvent>(&e);
                return p != nullptr && p->phase == phase;
            });
        };
        const auto verify = phaseAt(Phase::Verify);
        ASSERT_NE(verify, events.end());
        EXPECT_EQ(std::get<PhaseEvent>(*verify).row, 5);
        // The read-back has to come before the finish, while the row can still be rewritten.
        EXPECT_LT(verify - events.begin(), phaseAt(Phase::Finish) - events.begin());
        // A lower bound: the reads of row 5 must all be there, but other fences may add to them.
        EXPECT_GE(rig.device.Count(kRead), kPlainReads + ReadsOf({5}));
        EXPECT_EQ(rig.device.Count(kFinish), 1);
        const auto image = RowImageBytes(kFlashPlan[4], *CFirmwareSet::BuiltIn());
        ASSERT_TRUE(image);
        EXPECT_TRUE(std::equal(image->begin(), image->end(),
                               rig.device.Flash().begin() + kFlashPlan[4].address));
    }
}

// The flash is complete when the finish goes unanswered, so the failure is named a time-out of the
// finish and its hint says the data was written, although the box shown is the general transfer
// error.
TEST(FinishEndings, AFinishTimeOutIsATimeOutAfterAWholeFlash) {
    Rig rig;
    rig.device.script[kFinish] = [](int) { return Answer::Drop(); };
    const UpdateOutcome outcome = rig.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
    EXPECT_EQ(FailureName(*outcome.failure), "timeout-finish");
    EXPECT_EQ(Describe(*outcome.failure).exit, ExitCode::TimeOut);
    EXPECT_EQ(rig.host.ErrorBoxes(), std::vector<ErrorId>{ErrorId::TransferError});
    EXPECT_NE(FailureHint(*outcome.failure).find("written and acknowledged"), std::string::npos);
}

TEST(FinishEndings, AFinishReplyBeforeTheDeviceLeavesCompletes) {
    Rig rig;
    // The device answers the finish and restarts at once: its ports go right after the reply
    // was processed, before the worker has looked.
    rig.device.script[kFinish] = [&](int) {
        // Reply, processing and departure run in one scheduled callback, so the waiting update
        // cannot act between them and finds both at once.
        rig.clock.Schedule(0ms, [&] {
            Bytes reply(kStatusMessageSize);
            reply.resize(BuildStatusMessage(reply, 0x6E, 0));
            rig.host.Receive(reply);
            rig.engine.ProcessReplies();
            rig.engine.NotifyDeviceGone();
        });
        // Keeps the device from sending its own answer, so the one built above is the only reply
        // to the finish.
        return Answer::Drop();
    };
    EXPECT_EQ(rig.engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    EXPECT_TRUE(rig.host.ErrorBoxes().empty());
}

TEST(FinishEndings, ADeviceThatLeavesRightAfterItsFinishReplyCompletesEitherWayRound) {
    // The device's leaving may be told before its last answer has come through the input.
    for (const bool goneFirst : {false, true}) {
        SCOPED_TRACE(goneFirst ? "gone told first" : "answer first");
        Rig rig;
        rig.device.script[kFinish] = [&](int) {
            // The two delays are mirrored, 0 ms and 20 ms, so with goneFirst the engine learns of
            // the departure 20 ms before the answer and must still accept it.
            rig.clock.Schedule(goneFirst ? 0ms : 20ms, [&] { rig.engine.NotifyDeviceGone(); });
            Answer answer = Answer::Normal();
            answer.delay = goneFirst ? 20ms : 0ms;
            return answer;
        };
        EXPECT_EQ(rig.engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    }
    // One that leaves without answering is gone.
    Rig rig;
    // The departure alone does not count as a finished update: without an answer to the finish it
    // ends as disconnected.
    rig.device.script[kFinish] = [&](int) {
        rig.clock.Schedule(0ms, [&] { rig.engine.NotifyDeviceGone(); });
        return Answer::Drop();
    };
    const UpdateOutcome outcome = rig.engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
    EXPECT_EQ(outcome.failure->cause, Cause::Disconnected);
}

}  // namespace
}  // namespace ferd
