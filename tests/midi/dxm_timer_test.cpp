// The millisecond timer: ticks at about the period, never overlapping; Stop waits out a tick in
// progress; a restart does not stack a second thread of ticks.
#include "midi/dxm_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ferd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts ticks; tells whether two ever ran at once; can be made to tick slowly.
struct TickLog {
    std::atomic<int> ticks{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> running{false};
    std::atomic<std::uint32_t> lastId{0};
    std::chrono::milliseconds tickLength{0};

    static void Tick(std::uint32_t id, void* user) {
        auto& log = *static_cast<TickLog*>(user);
        if (log.inside.fetch_add(1) != 0) {
            log.overlapped = true;
        }
        log.running = true;
        log.lastId = id;
        if (log.tickLength.count() != 0) {
            std::this_thread::sleep_for(log.tickLength);
        }
        log.ticks.fetch_add(1);
        log.running = false;
        log.inside.fetch_sub(1);
    }
};

// Waits (bounded, generously) until the log has seen count ticks.
bool WaitForTicks(const TickLog& log, int count) {
    const auto giveUp = Clock::now() + 20s;
    while (log.ticks.load() < count && Clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    return log.ticks.load() >= count;
}

TEST(DxMTimer, TicksAtAboutOneMillisecondAndNeverFaster) {
    TickLog log;
    CDxMTimer timer;
    const auto start = Clock::now();
    const std::uint32_t id = timer.Start(1, &TickLog::Tick, &log);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForTicks(log, 100));
    const auto elapsed = Clock::now() - start;
    timer.Stop();
    // A busy machine makes ticks late, never early: 100 ticks take at least 100 periods.
    EXPECT_GE(elapsed, 100ms);
    EXPECT_EQ(log.lastId.load(), id);
    EXPECT_FALSE(log.overlapped);
}

TEST(DxMTimer, StopWaitsOutASlowTickAndNoTickFollows) {
    TickLog log;
    log.tickLength = 30ms;
    CDxMTimer timer;
    ASSERT_NE(timer.Start(1, &TickLog::Tick, &log), 0u);
    while (!log.running.load()) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(timer.Stop());
    EXPECT_FALSE(log.running.load());  // the tick in progress has ended
    const int ticks = log.ticks.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.ticks.load(), ticks);  // and none has started since
    EXPECT_FALSE(log.overlapped);
}

TEST(DxMTimer, RestartDoesNotStackTicks) {
    TickLog log;
    log.tickLength = 1ms;
    CDxMTimer timer;
    std::uint32_t last = 0;
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t id = timer.Start(1, &TickLog::Tick, &log);
        ASSERT_NE(id, 0u);
        EXPECT_NE(id, last);
        last = id;
    }
    ASSERT_TRUE(WaitForTicks(log, log.ticks.load() + 20));
    timer.Stop();
    // Two timers would have run ticks side by side.
    EXPECT_FALSE(log.overlapped);
    EXPECT_EQ(log.lastId.load(), last);
}

TEST(DxMTimer, RefusesAZeroPeriodAndStopOnAnIdleTimerIsHarmless) {
    TickLog log;
    CDxMTimer timer;
    EXPECT_TRUE(timer.Stop());
    EXPECT_EQ(timer.Start(0, &TickLog::Tick, &log), 0u);
    EXPECT_TRUE(timer.Stop());
    EXPECT_EQ(log.ticks.load(), 0);
}

class CountingTimer : public CDxMTimer {
public:
    ~CountingTimer() override { Stop(); }
    std::atomic<int> ticks{0};

protected:
    void OnTick() override { ticks.fetch_add(1); }
};

TEST(DxMTimer, WithoutACallbackEachTickCallsOnTick) {
    CountingTimer timer;
    ASSERT_NE(timer.Start(1, nullptr, nullptr), 0u);
    const auto giveUp = Clock::now() + 20s;
    while (timer.ticks.load() < 5 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(timer.ticks.load(), 5);
}

TEST(DxMTimer, ATickMayStopItsOwnTimer) {
    struct SelfStopping {
        CDxMTimer timer;
        std::atomic<int> ticks{0};
    } self;
    ASSERT_NE(self.timer.Start(
                  1,
                  [](std::uint32_t, void* user) {
                      auto& s = *static_cast<SelfStopping*>(user);
                      s.ticks.fetch_add(1);
                      s.timer.Stop();
                  },
                  &self),
              0u);
    const auto giveUp = Clock::now() + 20s;
    while (self.ticks.load() == 0 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(self.ticks.load(), 1);
    self.timer.Stop();  // joins the ended thread
}

TEST(DxMTimer, ATimerDestroyedFromItsOwnTickLeavesNoThreadOnFreedMemory) {
    std::atomic<int> ticks{0};
    struct Owned {
        CDxMTimer* timer;
        std::atomic<int>* ticks;
    };
    auto* timer = new CDxMTimer;
    Owned owned{timer, &ticks};
    ASSERT_NE(timer->Start(
                  1,
                  [](std::uint32_t, void* user) {
                      auto& o = *static_cast<Owned*>(user);
                      CDxMTimer* const self = o.timer;
                      // The last touch of the test's frame: the test may end from here on.
                      o.ticks->fetch_add(1);
                      delete self;  // ASan reports any later use by the timer's thread
                  },
                  &owned),
              0u);
    const auto giveUp = Clock::now() + 20s;
    while (ticks.load() == 0 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ticks.load(), 1);
}

}  // namespace
}  // namespace ferd
