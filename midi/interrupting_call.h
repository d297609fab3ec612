// A blocking call that must not take long: it runs on a thread of its own, which is sent a signal
// again and again once its time is up, until the call returns. Each signal ends an interruptible
// wait in the kernel (a system call fails with EINTR, a close gives up its wait).
#pragma once

#include <chrono>
#include <functional>

namespace ferd {

// Runs call and returns when it has returned: by itself within limit, or interrupted after it.
// Without a thread to spare, call runs here, uninterrupted.
void RunInterrupting(const std::function<void()>& call, std::chrono::milliseconds limit);

}  // namespace ferd
