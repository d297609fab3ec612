// WaitAny as one poll() for readability.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/waitable.h"

namespace ferd {

WaitAnyResult WaitAny(std::span<const NativeWaitable> waitables,
                      std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> fds;
    fds.reserve(waitables.size());
    for (const NativeWaitable fd : waitables) {
        fds.push_back({fd, POLLIN, 0});  // a negative fd is skipped by poll itself
    }
    using Clock = std::chrono::steady_clock;
    const auto until = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
    for (;;) {
        int timeoutMs = -1;
        if (until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {.status = WaitAnyStatus::Failed};
        }
        if (ready == 0) {
            return {.status = WaitAnyStatus::TimedOut};
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A descriptor that hung up or is not open counts as ready: its owner finds out why.
            if (fds[i].revents != 0) {
                return {.status = WaitAnyStatus::Ready, .index = i};
            }
        }
    }
}

}  // namespace ferd
