// A device whose every answer comes later than the waits crawls through the update on resends
// and fences: the host is told, within a minute of the crawl's start, how late it answers; at
// most once a minute.
#include <gtest/gtest.h>

#include "engine/engine_limits.h"
#include "engine/failure_causes.h"
#include "tests/engine/simulator_bench.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using sim::CountRange;

TEST(SlowAnswers, ACrawlIsToldWithinAMinuteAndAtMostOnceAMinute) {
    sim::SimulatorConfig config;
    // Every answer from the first block's on, 2.7 s after its request (later ones queue behind).
    config.faults.delayReplies = {8, 0xFFFFFFFFu};
    config.faults.delayBy = 2700ms;
    test::CSimulatorBench bench(config);
    std::vector<std::chrono::milliseconds> told;
    std::vector<SlowAnswers> warnings;
    bench.host.onSlowAnswers = [&](const SlowAnswers& slow) {
        told.push_back(bench.clock.Now());
        warnings.push_back(slow);
    };
    std::optional<std::chrono::milliseconds> crawlFrom;
    const auto forward = bench.host.onSend;
    bench.host.onSend = [&](const test::Bytes& message) {
        if (!crawlFrom && message.size() > 4 && message[4] == sysex::kCmdWriteBlock) {
            crawlFrom = bench.clock.Now();
        }
        forward(message);
    };
    // Answers that never come within their waits end the update as its limits say.
    const UpdateOutcome outcome = bench.engine.RunUpdate();
    ASSERT_TRUE(crawlFrom);
    ASSERT_FALSE(told.empty());
    if (outcome.result == UpdateOutcome::Result::Completed) {
        EXPECT_TRUE(bench.device.FlashMatchesPlan());
    }
    EXPECT_LE(told[0] - *crawlFrom, limits::kSlowWindow) << "within a minute of the crawl";
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_GE(told[i] - told[i - 1], limits::kSlowWindow) << "at most once a minute";
    }
    EXPECT_GT(warnings[0].count, limits::kSlowAnswers);
    EXPECT_GE(warnings[0].late, 2000ms) << "how late the device answers";
    const std::string text = SlowAnswersText(warnings[0]);
    EXPECT_NE(text.find("The device answers late"), std::string::npos) << text;
    EXPECT_NE(text.find("PipeWire"), std::string::npos) << text;
}

}  // namespace
}  // namespace ferd
