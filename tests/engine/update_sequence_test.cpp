// The update sequence and the flash plan runner against a scripted device on a virtual clock:
// the display operations of a whole update, the boot stamp, and every failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "engine/engine.h"
#include "engine/engine_limits.h"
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
using test::Hex;
using test::kIdentityKey;

// Drives whole updates against a device whose answers are scripted per request, and checks the
// display, the events, the error boxes and the number of requests sent. A script is stored under a
// request's key and receives the running number of that request, starting at 1, so a test can
// drop, delay or refuse exactly the nth one; requests without a script get the device's ordinary
// answer. Waits pass on a virtual clock, which lets the tests measure long time-outs exactly. The
// last test alone uses a real clock and a worker thread.
constexpr int kBegin = sysex::kCmdBegin;
constexpr int kWrite = sysex::kCmdWriteBlock;
constexpr int kFinish = sysex::kCmdFinish;
constexpr int kEraseKey = sysex::kCmdErase;
constexpr int kRead = sysex::kCmdRead;

Bytes BootStamp() {
    const auto stamp = CFirmwareSet::BuiltIn()->BootStamp();
    return Bytes(stamp.begin(), stamp.end());
}

// Derives the expected number of block writes from the flash plan itself, so the tests follow a
// change of firmware. Rows without image bytes, such as erases, add nothing, and without the boot
// the rows at address 0 are left out. Each image is rounded up to whole blocks: 540060 bytes in
// blocks of 4096 make 132, the last one partly filled.
std::size_t Blocks(bool withBoot) {
    std::size_t blocks = 0;
    for (const FlashPlanRow& row : kFlashPlan) {
        const auto bytes = RowImageBytes(row, *CFirmwareSet::BuiltIn());
        if (bytes && (withBoot || row.address != 0)) {
            const std::size_t size = bytes->size();
            blocks += (size + limits::kBlockSize - 1) / limits::kBlockSize;
        }
    }
    return blocks;
}

using Rig = test::ScriptedRig;

class UpdateSequenceTest : public ::testing::Test, protected Rig {
protected:
    std::vector<std::string> Display() const { return host.DisplayLog(); }
    bool Shown(const std::string& entry) const {
        const auto display = Display();
        return std::find(display.begin(), display.end(), entry) != display.end();
    }
    // The window's last three operations after a completed update.
    bool EndsCompleted() const {
        const auto display = Display();
        return display.size() >= 3 &&
               display[display.size() - 3] == "status:Version update completed." &&
               display[display.size() - 2] == "unlock" && display.back() == "execute:off";
    }
};

TEST_F(UpdateSequenceTest, WholeUpdateShowsEveryStepInOrder) {
    ASSERT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    EXPECT_TRUE(EndsCompleted());
    EXPECT_TRUE(host.ErrorBoxes().empty());
    EXPECT_EQ(device.Count(kWrite), static_cast<int>(Blocks(true)));
    // One request for each erase row of the plan: 1, 2, 4, 6, 8 and 10.
    EXPECT_EQ(device.Count(kEraseKey), 6);
    EXPECT_EQ(device.Count(kFinish), 1);

    const auto display = Display();
    EXPECT_EQ(display.front(), "step:0/12");
    // The step counter passes 1/12 .. 12/12 in order, each once.
    std::vector<std::string> steps;
    for (const auto& entry : display) {
        if (entry.rfind("step:", 0) == 0) {
            steps.push_back(entry);
        }
    }
    // Step 0 plus the twelve rows. The check must stop the test on a mismatch, because the loop
    // below indexes up to 12.
    ASSERT_EQ(steps.size(), 13u);
    for (int i = 0; i <= 12; ++i) {
        EXPECT_EQ(steps[static_cast<std::size_t>(i)], "step:" + std::to_string(i) + "/12");
    }
    // Row 1 erases: range 0..10, position 1, the erase text, then 10 once confirmed.
    const auto row1 = std::find(display.begin(), display.end(), "step:1/12");
    ASSERT_NE(row1, display.end());
    EXPECT_EQ(std::vector<std::string>(row1 + 1, row1 + 5),
              (std::vector<std::string>{"range:0..10", "pos:1", "status:Erasing Flash memory.",
                                        "pos:10"}));
    // Image 129 (row 9): the last block starts at 536576 acknowledged bytes and fills the bar.
    const auto row9 = std::find(display.begin(), display.end(), "step:9/12");
    const auto row10 = std::find(display.begin(), display.end(), "step:10/12");
    // This also covers a missing row 9: find would return the end, which is not below anything,
    // and the test would stop before dereferencing it.
    ASSERT_LT(row9, row10);
    EXPECT_EQ(*(row9 + 1), "range:0..540060");
    EXPECT_EQ(*(row9 + 2), "status:Data transmit  0 / 540060 ");
    // 131 full blocks of 4096 bytes are 536576, so the last block carries the remaining 3484. The
    // text shows the bytes acknowledged before a block goes out, which is why it never reaches
    // 540060 while the bar does.
    EXPECT_EQ(*(row10 - 2), "status:Data transmit  536576 / 540060 ");
    EXPECT_EQ(*(row10 - 1), "pos:540060");
    // After the plan, the bar stands full from row 12.
    EXPECT_TRUE(Shown("pos:4096"));
    EXPECT_EQ(engine.State().ModelByte(), 0x6E);
}

// The phases, the device and the boot decision, in order, with their rows; every acknowledged
// byte counted once, up to the plan's total.
TEST_F(UpdateSequenceTest, ReportsPhasesAndProgressAsNumbers) {
    ASSERT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    std::vector<std::string> phases;
    std::uint64_t lastOverall = 0;
    std::uint64_t overallTotal = 0;
    for (const UpdateEvent& event : host.Events()) {
        if (const auto* phase = std::get_if<PhaseEvent>(&event)) {
            EXPECT_EQ(phase->rows, 12);
            // Row 0 stands for a phase outside the plan's rows, so only a nonzero row is appended:
            // "erase 1", but plain "begin".
            phases.push_back(std::string(PhaseName(phase->phase)) +
                             (phase->row != 0 ? " " + std::to_string(phase->row) : ""));
        } else if (const auto* identity = std::get_if<DeviceEvent>(&event)) {
            EXPECT_TRUE(identity->accepted);
            EXPECT_EQ(identity->code, (DeviceCode{0x6E, 0, 0, 0}));
            phases.push_back("device");
        } else if (const auto* boot = std::get_if<BootEvent>(&event)) {
            EXPECT_TRUE(boot->rewrite);
            phases.push_back("boot");
        } else if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
            EXPECT_LE(progress->bytes, progress->total);
            // The overall count must not fall back when a new row starts, although the count
            // within the row does start again.
            EXPECT_GE(progress->overallBytes, lastOverall);
            lastOverall = progress->overallBytes;
            overallTotal = progress->overallTotal;
        } else if (std::holds_alternative<RetryEvent>(event)) {
            ADD_FAILURE() << "no retry was expected";
        }
    }
    EXPECT_EQ(phases, (std::vector<std::string>{
                          "identify", "device", "begin", "boot-stamp", "boot", "erase 1", "erase 2",
                          "write 3", "erase 4", "write 5", "erase 6", "write 7", "erase 8",
                          "write 9", "erase 10", "write 11", "write 12", "finish"}));
    // 1804 blocks of 4096 would be 7389184 bytes; row 9's last block is 612 short of full, which
    // gives 7388572. The boot row is part of the total here because this device's stamp calls for
    // a rewrite.
    EXPECT_EQ(overallTotal, 7388572u);
    EXPECT_EQ(lastOverall, overallTotal);
}

// Each wait is told with the limit it runs to, so that a host can show how long it has waited:
// a request's whole wait (its resends included; a block's 32 sends), a quiet period's longest.
TEST_F(UpdateSequenceTest, WaitsAreReportedWithTheirLimits) {
    device.script[kWrite] = [](int nth) { return nth == 1 ? Answer::Drop() : Answer::Normal(); };
    ASSERT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    std::vector<std::string> waits;
    std::string last;
    for (const UpdateEvent& event : host.Events()) {
        if (const auto* wait = std::get_if<WaitEvent>(&event)) {
            std::string text = std::string(PhaseName(wait->phase)) + " " +
                               std::to_string(wait->row) + " " +
                               std::to_string(wait->limit.count());
            if (text != last) {  // one a block; the blocks of a row alike
                waits.push_back(text);
            }
            last = text;
        } else if (std::holds_alternative<PhaseEvent>(event)) {
            last.clear();
        }
    }
    // The dropped answer is settled by the fence on its block: no quiet period, no read-back.
    const std::vector<std::string> expected = {
        "identify 0 30000", "begin 0 30000", "boot-stamp 0 60000", "erase 1 60000",
        "erase 2 60000",    "write 3 35100", "erase 4 60000"};
    ASSERT_GE(waits.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(waits.begin(), waits.begin() + 7), expected);
    EXPECT_EQ(std::count_if(waits.begin(), waits.end(),
                            [](const std::string& w) { return w.rfind("verify", 0) == 0; }),
              0);
    EXPECT_EQ(waits.back(), "finish 0 30000");
}

TEST_F(UpdateSequenceTest, RetriesAreReportedWithTheirAttempt) {
    // The number counts erase requests over the whole update. Both refusals still fall on row 1,
    // because the engine repeats that row's request until it is accepted.
    device.script[kEraseKey] = [](int nth) {
        return nth <= 2 ? Answer::Status(5) : Answer::Normal();
    };
    device.script[kWrite] = [](int nth) { return nth == 1 ? Answer::Drop() : Answer::Normal(); };
    ASSERT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    std::vector<std::string> retries;
    for (const UpdateEvent& event : host.Events()) {
        if (const auto* retry = std::get_if<RetryEvent>(&event)) {
            retries.push_back(std::string(PhaseName(retry->phase)) + " " +
                              std::to_string(retry->row) + " " + std::to_string(retry->attempt) +
                              "/" + std::to_string(retry->maxAttempts) + " " +
                              std::to_string(retry->status));
        }
    }
    // The attempt named is the one about to be made: after the first refusal it is 2 of 7. A lost
    // answer brings no status, so the block's retry reports 0.
    EXPECT_EQ(retries,
              (std::vector<std::string>{"erase 1 2/7 5", "erase 1 3/7 5", "write 3 2/32 0"}));
}

// The device's ports vanish while the worker waits: the update ends at once with its own error,
// told like any other failure, and nothing more is sent. Ports that went with their JACK server
// send the user to the server, with the exit status of a disconnect.
TEST_F(UpdateSequenceTest, AVanishedDeviceEndsTheUpdateAtOnce) {
    struct Case {
        bool serviceGone;
        Cause cause;
        ErrorId error;
        const char* name;
    };
    for (const Case& c :
         {Case{false, Cause::Disconnected, ErrorId::DeviceDisconnected, "disconnected"},
          Case{true, Cause::ServiceGone, ErrorId::ServerStopped, "server-gone"}})
        for (const int key : {kIdentityKey, kBegin, kRead, kEraseKey, kWrite, kFinish}) {
            SCOPED_TRACE(std::to_string(key) + (c.serviceGone ? " with the server" : ""));
            Rig rig;
            rig.host.serviceGone.store(c.serviceGone);
            rig.device.script[key] = [&](int) {
                rig.clock.Schedule(5ms, [&] { rig.engine.NotifyDeviceGone(); });
                return Answer::Drop();
            };
            const UpdateOutcome outcome = rig.engine.RunUpdate();
            ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
            EXPECT_EQ(outcome.failure->cause, c.cause);
            EXPECT_EQ(ErrorOf(*outcome.failure), c.error);
            EXPECT_EQ(FailureName(*outcome.failure), c.name);
            EXPECT_EQ(Describe(*outcome.failure).exit, ExitCode::Disconnected);
            EXPECT_EQ(rig.host.ErrorBoxes(), std::vector<ErrorId>{c.error});
            EXPECT_EQ(rig.host.DisplayLog().back(), "unlock");
            EXPECT_EQ(rig.device.Count(key), 1) << "nothing is sent after the device went";
            EXPECT_LT(rig.clock.Now(), 1000ms);
        }
}

TEST_F(UpdateSequenceTest, BootStamp) {
    struct Case {
        const char* name;
        std::function<void(CScriptedDevice&)> setUp;
        int expectedWrites;  // -1: the update fails before writing
        ErrorId error;
    };
    const Bytes stamp = BootStamp();
    Bytes oneOff = stamp;
    oneOff[2] ^= 0x01;
    Bytes badChecksum(64);
    badChecksum.resize(BuildReadReply(badChecksum, 0x6E, stamp));
    badChecksum[badChecksum.size() - 3] ^= 0x01;
    Bytes notARead = Hex("F0 52 00 6E 60 05 30 00 00 04 00 00 F7");
    const Case cases[] = {
        {"equal stamp skips rows 4 and 5",
         [&](CScriptedDevice& d) { d.stamp = stamp; },
         static_cast<int>(Blocks(false)),
         {}},
        {"one differing byte runs every row",
         [&](CScriptedDevice& d) { d.stamp = oneOff; },
         static_cast<int>(Blocks(true)),
         {}},
        {"a reply that is no read reply delivers nothing: every row runs",
         [&](CScriptedDevice& d) {
             d.stamp = stamp;
             d.script[kRead] = [&](int) { return Answer::Raw(notARead); };
         },
         static_cast<int>(Blocks(true)),
         {}},
        {"no answer to the read",
         [](CScriptedDevice& d) { d.script[kRead] = [](int) { return Answer::Drop(); }; }, -1,
         ErrorId::TimeOutError3},
        {"a read reply failing its checksum",
         [&](CScriptedDevice& d) {
             d.script[kRead] = [&](int) { return Answer::Raw(badChecksum); };
         },
         -1, ErrorId::BootStampUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        CFakeHost& h = rig.host;
        CScriptedDevice& d = rig.device;
        c.setUp(d);
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        const auto display = h.DisplayLog();
        if (c.expectedWrites >= 0) {
            EXPECT_EQ(outcome.result, UpdateOutcome::Result::Completed);
            EXPECT_TRUE(h.ErrorBoxes().empty());
            EXPECT_EQ(d.Count(kWrite), c.expectedWrites);
            EXPECT_EQ(display.back(), "execute:off");
            EXPECT_EQ(std::count_if(display.begin(), display.end(),
                                    [](const std::string& s) { return s.rfind("step:", 0) == 0; }),
                      13);
        } else {
            ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
            EXPECT_EQ(ErrorOf(*outcome.failure), c.error);
            EXPECT_EQ(outcome.failure->phase, Phase::BootStamp);
            EXPECT_EQ(h.ErrorBoxes(), std::vector<ErrorId>{c.error});
            EXPECT_EQ(display.back(), "unlock");
            EXPECT_EQ(d.Count(kWrite), 0);
            EXPECT_EQ(d.Count(kEraseKey), 0);
        }
    }
}

TEST_F(UpdateSequenceTest, StaleReadBackBytesNeverSkipTheBootRegion) {
    // A first update leaves the matching stamp in the read-back store; the second device answers
    // the read with something that is no read reply, so nothing new was read.
    device.stamp = BootStamp();
    ASSERT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    ASSERT_EQ(device.Count(kWrite), static_cast<int>(Blocks(false)));
    device.script[kRead] = [](int) { return Answer::Raw(Hex("F0 52 00 6E 60 05 F7")); };
    // Engine and device are the same in both runs and the count keeps growing, so the second run's
    // writes are the difference.
    const int before = device.Count(kWrite);
    ASSERT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    EXPECT_EQ(device.Count(kWrite) - before, static_cast<int>(Blocks(true)));
}

struct FailureCase {
    const char* name;
    std::function<void(CScriptedDevice&)> setUp;
    std::vector<ErrorId> errors;  // empty: the update completes
    // Finer than the error shown to the user: the identity and begin time-outs share TimeOutError1
    // but have different names.
    const char* failure = "";     // the failure's stable name; "" when it completes
    // The limit that was used up. It stays None when a single answer decides, as with a foreign
    // device code or a refused begin.
    Limit limit = Limit::None;
    // The plan row at which the update failed, or 0 outside the rows, as for identity, begin and
    // finish.
    int row = 0;
    // Set only for the finish time-out; the other failures must end the update before that request
    // goes out.
    bool finishSent = false;
};

TEST_F(UpdateSequenceTest, FailureRows) {
    const auto statusTimes = [](int times, std::uint8_t status) {
        return [=](int nth) { return nth <= times ? Answer::Status(status) : Answer::Normal(); };
    };
    const FailureCase cases[] = {
        {"identity time-out",
         [](auto& d) { d.script[kIdentityKey] = [](int) { return Answer::Drop(); }; },
         {ErrorId::TimeOutError1},
         "timeout-identity",
         Limit::IdentityWait},
        {"device code 6D accepted like 6E",
         [](auto& d) {
             d.code = {0x6D, 0, 0, 0};
         },
         {}},
        {"device code differing in its last byte",
         [](auto& d) {
             d.code = {0x6E, 0, 0, 1};
         },
         {ErrorId::IllegalDevice},
         "illegal-device"},
        {"device code differing in its first byte",
         [](auto& d) {
             d.code = {0x6F, 0, 0, 0};
         },
         {ErrorId::IllegalDevice},
         "illegal-device"},
        {"identity answered by an error status",
         [](auto& d) {
             d.script[kIdentityKey] = [](int) { return Answer::Raw(Hex("F0 52 00 00 00 05 F7")); };
         },
         {ErrorId::IllegalDevice},
         "illegal-device"},
        {"begin time-out",
         [](auto& d) { d.script[kBegin] = [](int) { return Answer::Drop(); }; },
         {ErrorId::TimeOutError1},
         "timeout-begin",
         Limit::BeginWait},
        {"not in update mode",
         [=](auto& d) { d.script[kBegin] = statusTimes(1, 11); },
         {ErrorId::SetUpdateMode},
         "not-update-mode"},
        {"begin refused with another status",
         [=](auto& d) { d.script[kBegin] = statusTimes(1, 3); },
         {ErrorId::TransferError},
         "begin-refused"},
        {"six erase errors, then success",
         [=](auto& d) { d.script[kEraseKey] = statusTimes(6, 5); },
         {}},
        {"the seventh erase error",
         [=](auto& d) { d.script[kEraseKey] = statusTimes(7, 5); },
         {ErrorId::TransferError},
         "erase-refused",
         Limit::EraseRequests,
         1},
        {"no erase answer on the first attempt",
         [](auto& d) { d.script[kEraseKey] = [](int) { return Answer::Drop(); }; },
         {ErrorId::TimeOutError3},
         "timeout-erase",
         Limit::EraseWait,
         1},
        {"a block acknowledged on its 32nd send",
         [](auto& d) {
             d.script[kWrite] = [](int nth) {
                 return nth <= 31 ? (nth % 2 ? Answer::Drop() : Answer::Status(4))
                                  : Answer::Normal();
             };
         },
         {}},
        {"31 time-outs, then an error answer",
         [](auto& d) {
             d.script[kWrite] = [](int nth) {
                 return nth <= 31 ? Answer::Drop() : Answer::Status(4);
             };
         },
         {ErrorId::TransferError},
         "block-refused",
         Limit::BlockSends,
         3},
        {"31 error answers, then a time-out",
         [](auto& d) {
             d.script[kWrite] = [](int nth) {
                 return nth <= 31 ? Answer::Status(4) : Answer::Drop();
             };
         },
         {ErrorId::TimeOutError2},
         "timeout-block",
         Limit::BlockSends,
         3},
        {"finish time-out",
         [](auto& d) { d.script[kFinish] = [](int) { return Answer::Drop(); }; },
         {ErrorId::TransferError},
         "timeout-finish",
         Limit::FinishWait,
         0,
         true},
        {"finish answered with an error status still completes",
         [=](auto& d) { d.script[kFinish] = statusTimes(1, 9); },
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        CFakeHost& h = rig.host;
        CScriptedDevice& d = rig.device;
        c.setUp(d);
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        EXPECT_EQ(h.ErrorBoxes(), c.errors);
        const auto display = h.DisplayLog();
        if (c.errors.empty()) {
            EXPECT_EQ(outcome.result, UpdateOutcome::Result::Completed);
            EXPECT_EQ(display.back(), "execute:off");
        } else {
            ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
            EXPECT_EQ(ErrorOf(*outcome.failure), c.errors.front());
            EXPECT_EQ(FailureName(*outcome.failure), c.failure);
            EXPECT_EQ(outcome.failure->limit, c.limit);
            EXPECT_EQ(outcome.failure->row, c.row);
            // The box comes first, the controls unlock after it, and nothing follows.
            ASSERT_GE(display.size(), 2u);
            EXPECT_EQ(display[display.size() - 2].rfind("error:", 0), 0u);
            EXPECT_EQ(display.back(), "unlock");
            EXPECT_FALSE(rig.engine.State().IsBusy());
            // A failure before the finish request ends the update without sending it.
            EXPECT_EQ(d.Count(kFinish), c.finishSent ? 1 : 0);
        }
    }
}

TEST_F(UpdateSequenceTest, AFailedBlockStartsTheNextWithAFreshCount) {
    // The first two blocks each fail 31 times before their acknowledgement: had the count not
    // been reset, the second block's first failure would end the update.
    device.script[kWrite] = [](int nth) {
        // Sends 1 to 31 and 33 to 63 are dropped, 32 and 64 acknowledged. That makes 62 failed
        // sends, the surplus in the write count below.
        return nth <= 64 && nth % 32 != 0 ? Answer::Drop() : Answer::Normal();
    };
    EXPECT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    EXPECT_TRUE(host.ErrorBoxes().empty());
    EXPECT_EQ(device.Count(kWrite), static_cast<int>(Blocks(true)) + 62);
    // Each failed send is followed by one pause, 62 in all; the other 500 ms are paused outside
    // the retries.
    EXPECT_EQ(clock.Paused(), 500ms + limits::kRetryPause * 62);
}

TEST_F(UpdateSequenceTest, FailedIdentitySendIsToldAsAPortFailure) {
    host.sendResult = SendResult::Refused;
    const UpdateOutcome outcome = engine.RunUpdate();
    ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
    EXPECT_EQ(FailureName(*outcome.failure), "cant-open-midi-out");
    EXPECT_EQ(host.ErrorBoxes(), std::vector<ErrorId>{ErrorId::CantOpenMidiOut});
    EXPECT_EQ(host.Sent().size(), 1u);
}

TEST_F(UpdateSequenceTest, TimeLimitsAreTheBuiltInOnes) {
    // Only time spent in waits that ran out is counted. A block therefore shows 32 × 1000 ms here,
    // without the pauses that its reported limit of 35100 ms includes.
    const std::pair<int, std::chrono::milliseconds> cases[] = {
        {kIdentityKey, 30000ms}, {kBegin, 30000ms},     {kRead, 60000ms},
        {kEraseKey, 60000ms},    {kWrite, 32 * 1000ms}, {kFinish, 30000ms},
    };
    for (const auto& [key, limit] : cases) {
        Rig rig;
        rig.device.script[key] = [](int) { return Answer::Drop(); };
        (void)rig.engine.RunUpdate();
        EXPECT_EQ(rig.clock.TimedOutWaiting(), limit) << "request " << key;
    }
}

TEST_F(UpdateSequenceTest, AbortAtEachWaitEndsQuietly) {
    for (const int key : {kIdentityKey, kBegin, kRead, kEraseKey, kWrite, kFinish}) {
        SCOPED_TRACE(key);
        Rig rig;
        CFakeHost& h = rig.host;
        CVirtualClock& k = rig.clock;
        CScriptedDevice& d = rig.device;
        d.script[key] = [&](int) {
            k.Schedule(5ms, [&] { rig.engine.Abort(); });
            return Answer::Drop();
        };
        EXPECT_EQ(rig.engine.RunUpdate().result, UpdateOutcome::Result::Aborted);
        const auto display = h.DisplayLog();
        EXPECT_TRUE(h.ErrorBoxes().empty());
        EXPECT_EQ(std::count(display.begin(), display.end(), "unlock"), 0);
        EXPECT_EQ(d.Count(key), 1) << "nothing is sent again after the abort";
        EXPECT_LT(k.Now(), 1000ms);
        const auto sent = h.Sent();
        EXPECT_EQ(sent.back()[1] == sysex::kUniversalNonRealTime ? kIdentityKey : sent.back()[4],
                  key)
            << "the request that was waiting is the last message sent";
    }
}

TEST_F(UpdateSequenceTest, AReplyAfterAbortDoesNotOverwriteIt) {
    device.script[kBegin] = [&](int) {
        // With no delay the abort is due before the reply is handled, so the reply meets an update
        // that has already been aborted.
        clock.Schedule(0ms, [&] { engine.Abort(); });
        return Answer::Normal();  // the status 0 is processed just after the abort
    };
    EXPECT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Aborted);
    EXPECT_TRUE(host.ErrorBoxes().empty());
    EXPECT_EQ(device.Count(kRead), 0);
    // The aborted mark must survive the late status 0. Were it overwritten, the update would take
    // the begin as accepted and go on to the read.
    EXPECT_EQ(engine.State().Response(), kResponseAborted);
}

TEST_F(UpdateSequenceTest, LateRepliesAreNotMatchedToRequests) {
    // The begin reply arrives after its wait ran out: the user is told of the time-out.
    device.script[kBegin] = [](int) {
        Answer late = Answer::Normal();
        // One second past the 30000 ms that the begin request waits.
        late.delay = 31000ms;
        return late;
    };
    (void)engine.RunUpdate();
    EXPECT_EQ(host.ErrorBoxes(), std::vector<ErrorId>{ErrorId::TimeOutError1});
}

TEST_F(UpdateSequenceTest, ALateAcknowledgementAnswersNoLaterSend) {
    // Replies carry no request. The first block's acknowledgement comes after its wait ran out,
    // and the second block's answer is lost: taken for a later request's, either would pass a
    // block that the device never confirmed. The fence after each wait reads the block instead.
    device.script[kWrite] = [](int nth) {
        Answer answer = Answer::Normal();
        if (nth == 1) {
            answer.delay = limits::kBlockWait + limits::kRetryPause / 2;
        } else if (nth == 2) {
            answer = Answer::Drop();
        }
        return answer;
    };
    // The device answers in order: the fence that follows block 1's wait (the fourth read, after
    // the boot stamp's and two rows' ends) is answered after block 1's late answer.
    device.script[kRead] = [](int nth) {
        Answer answer = Answer::Normal();
        if (nth == 4) {
            answer.delay = limits::kRetryPause;
        }
        return answer;
    };
    ASSERT_EQ(engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    // The device holds block 1, which is not sent again; block 2 never arrived and is sent
    // again; no row is read back.
    EXPECT_EQ(device.Count(kWrite), static_cast<int>(Blocks(true)) + 1);
    const std::vector<UpdateEvent> events = host.Events();
    const auto retries = std::count_if(events.begin(), events.end(), [](const UpdateEvent& event) {
        return std::holds_alternative<RetryEvent>(event);
    });
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(device.Count(kRead), 1 + 2 + 12) << "boot stamp, two block fences, twelve row ends";
}

}  // namespace
}  // namespace ferd

namespace ferd {
namespace {

using namespace std::chrono_literals;

// A JACK server that stops running while a block waits: the time it stands still counts against
// the block's limit, so that the block ends by the limit shown instead of after 32 sends that
// each waited for the server.
TEST(BlockLimitUnderAStall, TheStallCountsAgainstTheBlocksLimit) {
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled" : "silent device");
        test::ScriptedRig rig;
        std::optional<std::chrono::milliseconds> firstBlock;
        // The first block and everything after it goes unanswered; in the stall, the server has
        // stood still since the first block went out.
        rig.device.script[kWrite] = [&](int) {
            if (!firstBlock) {
                firstBlock = rig.clock.Now();
            }
            return test::Answer::Drop();
        };
        rig.device.script[kRead] = [&](int) {
            return firstBlock ? test::Answer::Drop() : test::Answer::Normal();
        };
        if (stalled) {
            rig.host.stalledTime = [&] { return firstBlock ? rig.clock.Now() - *firstBlock : 0ms; };
        }
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(outcome.failure->cause, Cause::TimedOut);
        EXPECT_EQ(outcome.failure->limit, Limit::BlockSends);
        ASSERT_TRUE(firstBlock);
        const int sends = rig.device.Count(kWrite);
        if (stalled) {
            EXPECT_LT(sends, limits::kMaxBlockSends);
            // Ended by the limit shown: no attempt began that could not end within it.
            EXPECT_LE(rig.clock.Now() - *firstBlock, limits::kBlockLimit);
            EXPECT_GT(rig.clock.Now() - *firstBlock + limits::kRetryPause + limits::kBlockWait,
                      limits::kBlockLimit);
        } else {
            EXPECT_EQ(sends, limits::kMaxBlockSends);
        }
    }
}

}  // namespace
}  // namespace ferd
