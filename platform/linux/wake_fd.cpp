// The eventfd behind CWakeFd. The flag spares the system call when a wake-up is already pending,
// which is the common case while a burst of messages arrives.
#include "platform/wake_fd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ferd {

CWakeFd::CWakeFd() : m_hWait(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeFd::~CWakeFd() {
    if (m_hWait >= 0) {
        close(m_hWait);
    }
}

void CWakeFd::Raise() {
    if (m_hWait < 0 || m_bRaised.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    const std::uint64_t one = 1;
    // Non-blocking: the counter cannot overflow from single increments, so this never waits.
    [[maybe_unused]] const ssize_t written = write(m_hWait, &one, sizeof one);
}

void CWakeFd::Clear() {
    if (m_hWait < 0) {
        return;
    }
    // The counter first, then the flag: a Raise between the two finds the flag still set and
    // writes nothing, but what it announced happened before this returns, so the waiter, which
    // looks after Clear, sees it. A Raise after the flag is down writes again.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = read(m_hWait, &count, sizeof count);
    m_bRaised.exchange(false, std::memory_order_acq_rel);
}

bool CWakeFd::SleepUnlessRaised(std::chrono::milliseconds time) const {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!IsRaised()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd raised{m_hWait, POLLIN, 0};
        (void)poll(&raised, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    }
    return true;
}

}  // namespace ferd
