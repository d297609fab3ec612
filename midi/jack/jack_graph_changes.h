// The changes of a JACK server's graph as one client of ours is told of them, and waits for the
// next one. Depends on nothing of libjack.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace ferd {

class CJackGraphChanges {
public:
    // Any thread but JACK's process thread; any number of waiters. How many changes have been
    // told so far (a port registered or gone, a connection made or broken, a new graph run, the
    // client shut down, a Wake).
    [[nodiscard]] std::uint64_t Count() const;
    // Waits until Count() differs from seen; without a limit as long as it takes. False when the
    // limit passed first.
    bool WaitForChange(std::uint64_t seen, std::optional<std::chrono::milliseconds> limit);
    // Waits until done() holds, looking again after each change (done is called without a lock
    // of ours held). False when giveUp came and done() still does not hold.
    [[nodiscard]] bool WaitUntil(const std::function<bool()>& done,
                                 std::chrono::steady_clock::time_point giveUp);

    // JACK's notification thread (the server's word of a change), or any thread but JACK's
    // process thread that wants every waiter to look again: counts a change and wakes them.
    void Wake();

private:
    mutable std::mutex m_Mutex;  // JACK's notification thread takes it, the process thread never
    std::condition_variable m_Changed;
    std::uint64_t m_nChanges = 0;
};

}  // namespace ferd
