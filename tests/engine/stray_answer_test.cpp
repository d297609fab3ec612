// One ok reply from the device's side that answers no request (an echo, a merger, a bridge
// replaying a message) puts every later answer one request behind. Wherever it falls, the fences
// find it: with the finish unanswered the update must time out, never complete; with the finish
// answered it completes with the flash as the plan prescribes.
#include <gtest/gtest.h>

#include "engine/failure_causes.h"
#include "firmware/flash_plan.h"
#include "protocol/message_parsers.h"
#include "tests/engine/simulator_bench.h"

namespace ferd {
namespace {

using sim::CountRange;
using sim::SimulatorConfig;

// A request of a clean update, in the order sent: the device answers each with one reply, so
// the request's place is its reply's number.
struct Sent {
    std::uint8_t command;  // 0 for the identity request
    std::uint32_t address;
};

std::vector<Sent> CleanUpdateRequests() {
    test::CSimulatorBench bench(SimulatorConfig{});
    std::vector<Sent> sent;
    const auto forward = bench.host.onSend;
    bench.host.onSend = [&](const test::Bytes& message) {
        if (message.size() > 4 && message[1] == sysex::kMaker && message[4] != sysex::kCmdStatus) {
            std::uint32_t address = 0;
            if (message[4] == sysex::kCmdWriteBlock) {
                address = ParseWriteBlock(message).value_or(WriteBlockFields{}).address;
            } else if (message[4] == sysex::kCmdErase) {
                address = ParseEraseRequest(message).value_or(EraseRequestFields{}).address;
            } else if (message[4] == sysex::kCmdRead) {
                address = ParseReadRequest(message).value_or(ReadRequestFields{}).address;
            }
            sent.push_back({message[4], address});
        } else if (message.size() > 4 && message[1] == sysex::kUniversalNonRealTime &&
                   message[4] == sysex::kIdentityRequest) {
            sent.push_back({0, 0});
        }
        forward(message);
    };
    EXPECT_EQ(bench.engine.RunUpdate().result, UpdateOutcome::Result::Completed);
    return sent;
}

struct Point {
    const char* name;
    std::function<bool(const std::vector<Sent>&, std::size_t)> at;
};

// Row 11's blocks, in the order sent.
std::vector<std::size_t> Row11Blocks(const std::vector<Sent>& sent) {
    const FlashPlanRow& row = kFlashPlan[10];
    const auto size = CFirmwareSet::BuiltIn()->Find(static_cast<int>(row.imageId))->size();
    const std::uint32_t end = row.address + static_cast<std::uint32_t>(size);
    std::vector<std::size_t> blocks;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].command == sysex::kCmdWriteBlock && sent[i].address >= row.address &&
            sent[i].address < end) {
            blocks.push_back(i);
        }
    }
    return blocks;
}

TEST(StrayAnswer, IsFoundWhereverItFalls) {
    const std::vector<Sent> sent = CleanUpdateRequests();
    ASSERT_FALSE(sent.empty());
    const std::vector<std::size_t> row11 = Row11Blocks(sent);
    ASSERT_GT(row11.size(), 3u);
    const auto first = [&](std::uint8_t command) {
        return [command](const std::vector<Sent>& s, std::size_t i) {
            for (std::size_t j = 0; j < s.size(); ++j) {
                if (s[j].command == command) {
                    return j == i;
                }
            }
            return false;
        };
    };
    const auto at = [](std::size_t place) {
        return [place](const std::vector<Sent>&, std::size_t i) { return i == place; };
    };
    const Point points[] = {
        {"after the identity reply", first(0)},
        {"after the begin reply", first(sysex::kCmdBegin)},
        {"after the boot stamp's read", first(sysex::kCmdRead)},
        {"after the first erase", first(sysex::kCmdErase)},
        {"after the first block of row 11", at(row11.front())},
        {"in the middle of row 11", at(row11[row11.size() / 2])},
        {"after the last block of row 11", at(row11.back())},
        // The last block's answer is followed by the last row's fence and then the finish. A
        // stray after that fence's reply would be the finish's answer as far as anyone can tell.
        {"after the plan's last block, before the finish", at(sent.size() - 3)},
    };
    ASSERT_EQ(sent.back().command, sysex::kCmdFinish);
    ASSERT_EQ(sent[sent.size() - 3].command, sysex::kCmdWriteBlock);
    for (const Point& point : points) {
        std::size_t place = 0;
        while (place < sent.size() && !point.at(sent, place)) {
            ++place;
        }
        ASSERT_LT(place, sent.size()) << point.name;
        for (const bool finishAnswered : {false, true}) {
            SCOPED_TRACE(std::string(point.name) +
                         (finishAnswered ? ", finish answered" : ", finish unanswered"));
            SimulatorConfig config;
            config.faults.unsolicitedAfterReplies =
                CountRange::Only(static_cast<std::uint32_t>(place + 1));
            config.faults.unsolicitedKind = sim::UnsolicitedKind::OkReply;
            test::CSimulatorBench bench(config);
            if (!finishAnswered) {
                const auto forward = bench.host.onSend;
                bench.host.onSend = [forward](const test::Bytes& message) {
                    if (!ParseFinishRequest(message)) {
                        forward(message);  // the device never hears of the finish
                    }
                };
            }
            const UpdateOutcome outcome = bench.engine.RunUpdate();
            if (finishAnswered) {
                ASSERT_EQ(outcome.result, UpdateOutcome::Result::Completed)
                    << (outcome.failure ? FailureText(*outcome.failure) : "");
                EXPECT_TRUE(bench.device.FlashMatchesPlan());
            } else {
                EXPECT_EQ(outcome.result, UpdateOutcome::Result::Failed) << "never completed";
                if (outcome.result != UpdateOutcome::Result::Failed) {
                    continue;
                }
                ASSERT_TRUE(outcome.failure);
                EXPECT_EQ(FailureName(*outcome.failure), "timeout-finish")
                    << FailureText(*outcome.failure);
            }
        }
    }
}

}  // namespace
}  // namespace ferd
