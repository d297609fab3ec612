// The wait for the server's graph: it wakes on the change that makes its condition hold, also one
// told between its look and its wait, and gives up at its limit. Needs no server.
#include "midi/jack/jack_graph_changes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ferd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond any wake-up: a wait that missed its wake-up looks again only at this limit.
constexpr auto kNever = 60s;

TEST(JackGraphChanges, AChangeToldBetweenTheLookAndTheWaitEndsTheWait) {
    CJackGraphChanges graph;
    int looks = 0;
    bool lookedAgainBeforeTheLimit = false;
    const auto giveUp = Clock::now() + kNever;
    // The first look finds nothing; the change that makes the condition hold comes right after
    // it, before the wait begins.
    const bool done = graph.WaitUntil(
        [&] {
            if (++looks == 1) {
                graph.Wake();
                return false;
            }
            lookedAgainBeforeTheLimit = Clock::now() < giveUp;
            return true;
        },
        giveUp);
    EXPECT_TRUE(done);
    EXPECT_EQ(looks, 2);
    EXPECT_TRUE(lookedAgainBeforeTheLimit) << "woken by the change, not by the limit";
}

TEST(JackGraphChanges, TheWaitLooksAgainAtEachChangeUntilItsConditionHolds) {
    CJackGraphChanges graph;
    std::atomic<int> state{0};
    std::atomic<int> looks{0};
    std::thread server([&] {
        // A change that leaves the condition unmet, then the one that meets it.
        while (looks.load() < 1) {
            std::this_thread::yield();
        }
        graph.Wake();
        while (looks.load() < 2) {
            std::this_thread::yield();
        }
        state.store(1);
        graph.Wake();
    });
    const bool done = graph.WaitUntil(
        [&] {
            looks.fetch_add(1);
            return state.load() == 1;
        },
        Clock::now() + kNever);
    server.join();
    EXPECT_TRUE(done);
    EXPECT_GE(looks.load(), 3);
}

TEST(JackGraphChanges, TheWaitGivesUpAtItsLimitAndSaysSo) {
    CJackGraphChanges graph;
    int looks = 0;
    const bool done = graph.WaitUntil(
        [&] {
            ++looks;
            return false;
        },
        Clock::now() + 20ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(looks, 2) << "one look before the wait, one at its limit";
    // A limit already past still looks once.
    EXPECT_TRUE(graph.WaitUntil([] { return true; }, Clock::now() - 1s));
}

TEST(JackGraphChanges, AWakeEndsAWaitForTheNextChange) {
    CJackGraphChanges graph;
    const std::uint64_t seen = graph.Count();
    EXPECT_FALSE(graph.WaitForChange(seen, 10ms));
    std::thread waker([&] { graph.Wake(); });
    EXPECT_TRUE(graph.WaitForChange(seen, std::nullopt));
    waker.join();
    EXPECT_EQ(graph.Count(), seen + 1);
}

}  // namespace
}  // namespace ferd
