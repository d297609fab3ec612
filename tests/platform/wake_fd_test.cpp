// CWakeFd: ready while raised, one pending wake-up for several raises, not ready after Clear, and
// ready again after the next Raise.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "platform/waitable.h"
#include "platform/wake_fd.h"

namespace ferd {
namespace {

bool Ready(const CWakeFd& wake) {
    const std::array<NativeWaitable, 1> one{wake.Waitable()};
    return WaitAny(one, std::chrono::milliseconds(0)).status == WaitAnyStatus::Ready;
}

TEST(WakeFd, ReadyFromRaiseUntilClearAndAgainAfterTheNextRaise) {
    CWakeFd wake;
    ASSERT_TRUE(wake.Valid());
    EXPECT_FALSE(Ready(wake));
    wake.Raise();
    wake.Raise();  // a pending wake-up absorbs the second
    EXPECT_TRUE(wake.IsRaised());
    EXPECT_TRUE(Ready(wake));
    EXPECT_TRUE(Ready(wake)) << "looking does not take it";
    wake.Clear();
    EXPECT_FALSE(wake.IsRaised());
    EXPECT_FALSE(Ready(wake));
    wake.Raise();
    EXPECT_TRUE(Ready(wake));
}

TEST(WakeFd, SleepUnlessRaisedEndsAtOnceWhenRaisedAndSleepsOtherwise) {
    CWakeFd wake;
    EXPECT_FALSE(wake.SleepUnlessRaised(std::chrono::milliseconds(1)));
    wake.Raise();
    EXPECT_TRUE(wake.SleepUnlessRaised(std::chrono::hours(1)));
}

}  // namespace
}  // namespace ferd
