// A counting semaphore that JACK's process thread may post: sem_post neither locks nor
// allocates, where a condition variable's notify would need the waiter's mutex.
#pragma once

#include <semaphore.h>

#include <chrono>

namespace ferd {

class CRtSemaphore {
public:
    CRtSemaphore();
    ~CRtSemaphore();
    CRtSemaphore(const CRtSemaphore&) = delete;
    CRtSemaphore& operator=(const CRtSemaphore&) = delete;

    // Any thread, JACK's process thread too.
    void Post();
    // Any thread but JACK's process thread. Waits for a post (a signal does not end the wait).
    void Wait();
    // The same within the limit, on the monotonic clock: false when it passed first.
    [[nodiscard]] bool WaitFor(std::chrono::steady_clock::duration limit);

private:
    sem_t m_Semaphore{};
};

}  // namespace ferd
