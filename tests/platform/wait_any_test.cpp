// WaitAny over wake-ups: the lowest ready entry named, entries that are none skipped, a time-out
// when nothing is ready, and a wait without a limit woken from another thread.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/waitable.h"
#include "platform/wake_fd.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;

TEST(WaitAny, NamesTheLowestReadyEntryAndSkipsNone) {
    struct Case {
        const char* what;
        std::vector<int> raised;  // which of the three wake-ups are raised
        bool withNone;            // a kNoWaitable entry first
        std::optional<std::size_t> ready;
    };
    const Case cases[] = {
        {"none raised", {}, false, std::nullopt},
        {"one raised", {1}, false, 1},
        {"the lowest of two", {2, 1}, false, 1},
        {"all raised", {0, 1, 2}, false, 0},
        {"behind an entry that is none", {0}, true, 1},
        {"an entry that is none, nothing raised", {}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<CWakeFd, 3> wakes;
        for (const int i : c.raised) {
            wakes[static_cast<std::size_t>(i)].Raise();
        }
        std::vector<NativeWaitable> waitables;
        if (c.withNone) {
            waitables.push_back(kNoWaitable);
        }
        for (const CWakeFd& wake : wakes) {
            waitables.push_back(wake.Waitable());
        }
        const WaitAnyResult result = WaitAny(waitables, 0ms);
        if (c.ready) {
            EXPECT_EQ(result.status, WaitAnyStatus::Ready);
            EXPECT_EQ(result.index, *c.ready);
        } else {
            EXPECT_EQ(result.status, WaitAnyStatus::TimedOut);
        }
    }
}

TEST(WaitAny, AWaitWithoutLimitIsWokenFromAnotherThread) {
    CWakeFd stop;
    CWakeFd other;
    const std::array<NativeWaitable, 2> waitables{other.Waitable(), stop.Waitable()};
    std::thread raiser([&stop] {
        std::this_thread::sleep_for(10ms);
        stop.Raise();
    });
    const WaitAnyResult result = WaitAny(waitables, std::nullopt);
    raiser.join();
    EXPECT_EQ(result.status, WaitAnyStatus::Ready);
    EXPECT_EQ(result.index, 1U);
}

}  // namespace
}  // namespace ferd
