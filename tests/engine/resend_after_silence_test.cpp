// Requests that may go out again (identity, read, erase) are sent again after a silence within
// their wait, so that one message lost on the way costs seconds, not the update; an answer that
// comes twice is never taken for a later request's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

#include "engine/engine_limits.h"
#include "engine/failure_causes.h"
#include "protocol/messages.h"
#include "tests/engine/simulator_bench.h"
#include "tests/support/scripted_device.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using sim::CountRange;
using sim::SimulatorConfig;
using std::chrono::milliseconds;
using test::Answer;

// The retries an update told, by phase.
std::vector<RetryEvent> Retries(test::CFakeHost& host) {
    std::vector<RetryEvent> retries;
    for (const UpdateEvent& event : host.Events()) {
        if (const auto* retry = std::get_if<RetryEvent>(&event)) {
            retries.push_back(*retry);
        }
    }
    return retries;
}

milliseconds CleanUpdateTime() {
    test::CSimulatorBench bench(SimulatorConfig{});
    EXPECT_EQ(bench.engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    return bench.clock.Now();
}

// Replies are numbered from the identity reply: 1 identity, 2 begin, 3 the boot stamp's read,
// 4 the first erase.
TEST(ResendAfterSilence, ALostOrSlowAnswerCostsASilenceAndTheUpdateCompletes) {
    struct Case {
        const char* name;
        std::function<void(sim::FaultScript&)> faults;
        Phase phase;           // of the resend
        milliseconds silence;  // before it
        std::uint32_t identityRequests, erases;
    };
    const std::uint32_t planErases = static_cast<std::uint32_t>(
        std::count_if(kFlashPlan.begin(), kFlashPlan.end(),
                      [](const FlashPlanRow& row) { return row.kind == RowKind::Erase; }));
    const Case cases[] = {
        {"the identity answer lost", [](auto& f) { f.dropReplies = CountRange::Only(1); },
         Phase::Identify, limits::kIdentitySilence, 2, planErases},
        {"the boot stamp's read answer lost", [](auto& f) { f.dropReplies = CountRange::Only(3); },
         Phase::BootStamp, limits::kReadSilence, 1, planErases},
        {"the first erase answer lost", [](auto& f) { f.dropReplies = CountRange::Only(4); },
         Phase::Erase, limits::kEraseSilence, 1, planErases + 1},
        // Slower than the silence: the resend is answered as well, and the first answer comes
        // on top; neither may be taken for the first block's.
        {"a slow first erase, 25 s, answered twice",
         [](auto& f) {
             f.delayReplies = CountRange::Only(4);
             f.delayBy = 25s;
         },
         Phase::Erase, limits::kEraseSilence, 1, planErases + 1},
    };
    const milliseconds clean = CleanUpdateTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorConfig config;
        c.faults(config.faults);
        test::CSimulatorBench bench(config);
        const UpdateOutcome outcome = bench.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
        EXPECT_TRUE(bench.device.FlashMatchesPlan());
        EXPECT_EQ(bench.device.Counters().identityRequests, c.identityRequests);
        EXPECT_EQ(bench.device.Counters().erases, c.erases);
        const auto retries = Retries(bench.host);
        ASSERT_EQ(retries.size(), 1u);
        EXPECT_EQ(PhaseName(retries[0].phase), PhaseName(c.phase));
        EXPECT_EQ(retries[0].reason, RetryEvent::Reason::TimedOut);
        EXPECT_EQ(retries[0].attempt, 2);
        // The silence, a quiet period for the answer that may still come, and the read-back of
        // what the stream out of step left in doubt: seconds, not the wait's whole limit.
        EXPECT_LE(bench.clock.Now() - clean,
                  c.silence + limits::kQuietLimit + 2 * limits::kQuietMissingLimit + 30s)
            << "took " << bench.clock.Now().count() << " ms against " << clean.count()
            << " ms without the fault";
    }
}

// A request lost on its way is not carried out: the resend is the one the device acts on.
TEST(ResendAfterSilence, ALostRequestIsSentAgainAndCarriedOut) {
    struct Case {
        const char* name;
        int key;
    };
    const Case cases[] = {
        {"identity request", test::kIdentityKey},
        {"erase request", sysex::kCmdErase},
        {"boot stamp's read request", sysex::kCmdRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedRig rig;
        rig.device.script[c.key] = [](int nth) {
            return nth == 1 ? Answer::Drop() : Answer::Normal();
        };
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed);
        const auto retries = Retries(rig.host);
        ASSERT_EQ(retries.size(), 1u);
        EXPECT_EQ(retries[0].attempt, 2);
    }
}

// A device that never answers still ends the wait at its whole limit, after every resend.
TEST(ResendAfterSilence, ADeviceThatNeverAnswersFailsAtTheWaitsLimit) {
    struct Case {
        const char* name;
        int key;
        Phase phase;
        milliseconds limit, silence;
    };
    const Case cases[] = {
        {"identity", test::kIdentityKey, Phase::Identify, limits::kIdentityWait,
         limits::kIdentitySilence},
        {"erase", sysex::kCmdErase, Phase::Erase, limits::kEraseWait, limits::kEraseSilence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedRig rig;
        rig.device.script[c.key] = [](int) { return Answer::Drop(); };
        const milliseconds before = rig.clock.Now();
        const UpdateOutcome outcome = rig.engine.RunUpdate();
        ASSERT_EQ(outcome.result, UpdateOutcome::Result::Failed);
        EXPECT_EQ(outcome.failure->cause, Cause::TimedOut);
        EXPECT_EQ(PhaseName(outcome.failure->phase), PhaseName(c.phase));
        EXPECT_EQ(rig.device.Count(c.key), static_cast<int>(c.limit / c.silence));
        EXPECT_EQ(Retries(rig.host).size(), static_cast<std::size_t>(c.limit / c.silence - 1));
        EXPECT_GE(rig.clock.Now() - before, c.limit);
    }
}

}  // namespace
}  // namespace ferd
