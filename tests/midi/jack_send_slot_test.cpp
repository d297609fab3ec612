// The hand-over of a send to the process thread, with the test's thread as the process thread:
// a message is written by the first cycle that may take it, once; what nobody took in time, or
// what an end or a break cut short, says so and is not written afterwards. Needs no server.
#include "midi/jack/jack_send_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/virtual_clock.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::chrono::milliseconds kPatience{20000};  // only a broken hand-over waits this long

class SendSlotTest : public ::testing::Test {
protected:
    // A send on a thread of its own, as the sending thread makes it.
    std::future<MidiSendResult> PostAsync(std::chrono::milliseconds limit,
                                          std::uint64_t notBefore = 0) {
        return std::async(std::launch::async, [this, limit, notBefore] {
            return slot.Post(message, limit, notBefore);
        });
    }
    // Runs cycles, as the process thread does, until the send has been taken or the patience ran
    // out; a cycle's write keeps what it was given, or fails when refuse says so.
    void RunCyclesUntil(std::future<MidiSendResult>& send, bool refuse = false) {
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (send.wait_for(0s) != std::future_status::ready &&
               std::chrono::steady_clock::now() < giveUp) {
            Cycle(refuse);
        }
    }
    void Cycle(bool refuse = false) {
        const JackCycle cycle{.number = ++cycles, .startMicros = cycles, .endMicros = cycles + 1};
        slot.Take(cycle, [&](std::span<const std::uint8_t> bytes) {
            written.push_back({.cycle = cycle.number, .bytes = Bytes(bytes.begin(), bytes.end())});
            return !refuse;
        });
    }

    struct Write {
        std::uint64_t cycle;
        Bytes bytes;
    };
    CJackSendSlot slot;
    const Bytes message{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    std::uint64_t cycles = 0;
    std::vector<Write> written;
};

TEST_F(SendSlotTest, TheFirstCycleThatMayTakeAMessageWritesItOnce) {
    for (const std::uint64_t notBefore : {0U, 5U}) {
        SCOPED_TRACE(notBefore);
        written.clear();
        cycles = 0;
        auto send = PostAsync(kPatience, notBefore);
        RunCyclesUntil(send);
        ASSERT_EQ(send.get(), MidiSendResult::Sent);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].bytes, message);
        EXPECT_GE(written[0].cycle, std::max<std::uint64_t>(notBefore, 1));
        EXPECT_EQ(slot.LastCycle().number, written[0].cycle);
        Cycle();
        EXPECT_EQ(written.size(), 1u) << "a later cycle writes nothing more";
    }
}

TEST_F(SendSlotTest, AWriteThatFailsIsRefused) {
    auto send = PostAsync(kPatience);
    RunCyclesUntil(send, true);
    EXPECT_EQ(send.get(), MidiSendResult::Refused);
}

TEST_F(SendSlotTest, AMessageNoCycleTookTimesOutAndIsNotWrittenAfterwards) {
    EXPECT_EQ(slot.Post(message, 10ms, 0), MidiSendResult::TimedOut);
    Cycle();  // the caller's bytes may be gone by now
    EXPECT_TRUE(written.empty());
}

TEST_F(SendSlotTest, ABreakOrAnEndCutsAWaitingSendShortAsGone) {
    struct Case {
        const char* name;
        bool end;
    };
    for (const Case c : {Case{"the device's connection broke", false}, Case{"the end", true}}) {
        SCOPED_TRACE(c.name);
        auto send = PostAsync(kPatience);
        // No cycle runs: only the cut ends the wait (posted or not yet, it is Gone).
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (send.wait_for(1ms) != std::future_status::ready &&
               std::chrono::steady_clock::now() < giveUp) {
            c.end ? slot.End() : slot.Abort();
        }
        ASSERT_EQ(send.wait_for(0s), std::future_status::ready);
        EXPECT_EQ(send.get(), MidiSendResult::Gone);
        Cycle();
        EXPECT_TRUE(written.empty());
    }
    EXPECT_EQ(slot.Post(message, 10ms, 0), MidiSendResult::Gone) << "after the end, at once";
}

// The send's limit is measured on the clock it is given: in virtual time a cycle that comes after
// 1.5 s takes the message then, and with none the send times out at the limit, not before.
TEST_F(SendSlotTest, TheLimitIsMeasuredOnTheClockGiven) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> cycleAt;
        MidiSendResult sent;
        std::chrono::milliseconds at;
    };
    const Case cases[] = {
        {"a cycle after 1.5 s", 1500ms, MidiSendResult::Sent, 1500ms},
        {"no cycle", std::nullopt, MidiSendResult::TimedOut, 2000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        test::CVirtualClock clock;
        if (c.cycleAt) {
            clock.Schedule(*c.cycleAt, [this] { Cycle(); });
        }
        EXPECT_EQ(slot.Post(message, 2000ms, 0, clock), c.sent);
        EXPECT_GE(clock.Now(), c.at);
        EXPECT_LE(clock.Now(), c.at + 1ms);
        EXPECT_EQ(written.size(), c.cycleAt ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ferd
