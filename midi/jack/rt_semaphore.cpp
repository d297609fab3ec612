// The semaphore over POSIX's, waited for on CLOCK_MONOTONIC (steady_clock's clock).
#include "midi/jack/rt_semaphore.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace ferd {

namespace {

// Turns a relative limit into the absolute time that sem_clockwait expects, while the class wraps
// a POSIX semaphore whose waits resume after a signal. A negative limit counts as zero, so the
// deadline is then now.
timespec MonotonicDeadline(std::chrono::steady_clock::duration limit) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                       std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::max(limit, std::chrono::steady_clock::duration{}));
    // Whole seconds are split off so that tv_nsec stays below one second: 5.9 s plus 0.3 s gives 6
    // s and 200000000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count())};
}

}  // namespace

CRtSemaphore::CRtSemaphore() {
    sem_init(&m_Semaphore, 0, 0);
}

CRtSemaphore::~CRtSemaphore() {
    sem_destroy(&m_Semaphore);
}

void CRtSemaphore::Post() {
    sem_post(&m_Semaphore);
}

void CRtSemaphore::Wait() {
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR) {
    }
}

bool CRtSemaphore::WaitFor(std::chrono::steady_clock::duration limit) {
    // Computed once, before the loop: retries after signals share this deadline and don't lengthen
    // the wait.
    const timespec deadline = MonotonicDeadline(limit);
    int waited = 0;
    while ((waited = sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline)) != 0 &&
           errno == EINTR) {
    }
    return waited == 0;
}

}  // namespace ferd
