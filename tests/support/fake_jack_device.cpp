// The JACK port tests' fake device and waits.
#include "tests/support/fake_jack_device.h"

#include <unistd.h>

#include <atomic>
#include <thread>

namespace ferd::test {

using Clock = std::chrono::steady_clock;

// The probe client is a temporary, so it is gone again by the time the result is returned.
bool JackServerRuns() {
    return CJackMidiClient::Open({.clientName = std::string(kOwnJackClientPrefix) + " probe"}) !=
           nullptr;
}

CFakeJackDevice::CFakeJackDevice(const std::string& role) {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter separates devices within
    // one program: the first "test" device of process 4242 is ferd-test-4242-1.
    m_Name = "ferd-" + role + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // The sink captures this and uses the mutex and the list. The client is the last member
    // declared, so it is destroyed before either of them.
    m_pClient = CJackMidiClient::Open({.clientName = m_Name,
                                       .exactName = true,
                                       .withInput = true,
                                       .withOutput = true,
                                       .sink = [this](std::span<const std::uint8_t> message) {
                                           std::lock_guard lock(m_Mutex);
                                           m_Received.emplace_back(message.begin(), message.end());
                                       }});
}

std::vector<Bytes> CFakeJackDevice::WaitForReceived(std::size_t count) {
    const auto giveUp = Clock::now() + kJackPatience;
    for (;;) {
        {
            std::lock_guard lock(m_Mutex);
            // When patience runs out this returns what has arrived, which may be fewer than count,
            // so callers must check the size.
            if (m_Received.size() >= count || Clock::now() > giveUp) {
                return m_Received;
            }
        }
        // Sleeps with the lock released, so the sink can add messages meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<Bytes> TakeMessages(CMidiInPort& port, std::size_t count) {
    std::vector<Bytes> messages;
    const auto giveUp = Clock::now() + kJackPatience;
    while (messages.size() < count && Clock::now() < giveUp) {
        if (const auto front = port.GetFrontMessage()) {
            // The message is copied out before the pop removes it from the queue.
            messages.emplace_back(front->begin(), front->end());
            port.PopFrontMessage();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return messages;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    const auto giveUp = Clock::now() + patience;
    // The condition is tested before the clock, so one that already holds succeeds even with no
    // patience.
    while (!condition()) {
        if (Clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ferd::test
