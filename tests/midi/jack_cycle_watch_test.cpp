// The cycle watch over a count of cycles the test runs by hand: a count that stands still is told
// once as a stall and counted as stalled time; one that moves again ends the stall.
#include "midi/jack/jack_cycle_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ferd {
namespace {

using namespace std::chrono_literals;

class CycleWatchTest : public ::testing::Test {
protected:
    // Waits (a few seconds at most) until the watch has told n stalls.
    bool AwaitTold(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return told >= n; });
    }
    // Runs cycles for a while, as a server that is running.
    void RunCycles(std::chrono::milliseconds during) {
        for (const auto end = std::chrono::steady_clock::now() + during;
             std::chrono::steady_clock::now() < end;) {
            cycles.fetch_add(1);
            std::this_thread::sleep_for(5ms);
        }
    }

    std::atomic<std::uint64_t> cycles{0};
    std::mutex mutex;
    std::condition_variable changed;
    int told = 0;
    CJackCycleWatch watch{[this] { return cycles.load(); },
                          [this] {
                              {
                                  const std::lock_guard lock(mutex);
                                  ++told;
                              }
                              changed.notify_all();
                          },
                          100ms, 10ms};
};

TEST_F(CycleWatchTest, AServerThatRunsIsNeverStalled) {
    RunCycles(400ms);
    EXPECT_EQ(watch.StalledTime(), 0ms);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(told, 0);
}

TEST_F(CycleWatchTest, AStallIsToldOnceAndItsTimeCounts) {
    RunCycles(50ms);
    ASSERT_TRUE(AwaitTold(1));
    std::this_thread::sleep_for(200ms);
    const std::chrono::milliseconds during = watch.StalledTime();
    EXPECT_GE(during, 200ms) << "the running stall counts from its last cycle";
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(told, 1) << "one stall, told once";
    }
    // Running again ends the stall: its time stays, nothing more is added.
    RunCycles(300ms);
    const std::chrono::milliseconds after = watch.StalledTime();
    EXPECT_GE(after, during);
    RunCycles(200ms);
    EXPECT_EQ(watch.StalledTime(), after);
    // A new stall is told again.
    EXPECT_TRUE(AwaitTold(2));
}

}  // namespace
}  // namespace ferd
