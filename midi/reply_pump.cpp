// The dispatch thread: one wait on the port's arrivals and on its own stop wake-up.
#include "midi/reply_pump.h"

#include <array>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/waitable.h"

namespace ferd {

CReplyPump::~CReplyPump() {
    Stop();
}

bool CReplyPump::Start(CMidiInPort& port, Drain drain) {
    Stop();
    if (!drain || !m_Stop.Valid()) {
        return false;
    }
    m_Stop.Clear();
    try {
        m_Thread =
            std::thread([this, &port, drain = std::move(drain)] { Run(port.Arrivals(), drain); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CReplyPump::Stop() {
    if (!m_Thread.joinable()) {
        return;
    }
    m_Stop.Raise();
    m_Thread.join();
}

void CReplyPump::Run(CWakeFd& arrivals, const Drain& drain) {
    // Without a wake-up from the port (no descriptor was left for it) the queue is looked at
    // every millisecond instead, so that replies still reach the worker.
    const auto timeout =
        arrivals.Valid() ? std::nullopt : std::optional(std::chrono::milliseconds(1));
    for (;;) {
        // Cleared before the drain: a message queued during it raises the signal again and is
        // handled by the next round, so none waits for a later arrival.
        arrivals.Clear();
        drain();
        const std::array<NativeWaitable, 2> waitables{m_Stop.Waitable(), arrivals.Waitable()};
        const WaitAnyResult woken = WaitAny(waitables, timeout);
        if (woken.status == WaitAnyStatus::Failed) {
            // The system is out of memory for the wait: try again shortly rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (woken.status == WaitAnyStatus::Ready && woken.index == 0) {
            return;
        }
    }
}

}  // namespace ferd
