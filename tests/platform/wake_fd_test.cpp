// CWakeFd: readable while raised, one pending wake-up for several raises, unreadable after Clear,
// and readable again after the next Raise.
#include <poll.h>

#include <gtest/gtest.h>

#include "platform/wake_fd.h"

namespace ferd {
namespace {

bool Readable(const CWakeFd& wake, int timeoutMs = 0) {
    pollfd fd{wake.Fd(), POLLIN, 0};
    return poll(&fd, 1, timeoutMs) == 1 && (fd.revents & POLLIN) != 0;
}

TEST(WakeFd, ReadableFromRaiseUntilClearAndAgainAfterTheNextRaise) {
    CWakeFd wake;
    ASSERT_TRUE(wake.Valid());
    EXPECT_FALSE(Readable(wake));
    wake.Raise();
    wake.Raise();  // a pending wake-up absorbs the second
    EXPECT_TRUE(wake.IsRaised());
    EXPECT_TRUE(Readable(wake));
    wake.Clear();
    EXPECT_FALSE(wake.IsRaised());
    EXPECT_FALSE(Readable(wake));
    wake.Raise();
    EXPECT_TRUE(Readable(wake));
}

}  // namespace
}  // namespace ferd
