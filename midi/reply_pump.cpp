// The dispatch thread: one poll() on the port's arrivals and on its own stop wake-up.
#include "midi/reply_pump.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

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
    const int timeoutMs = arrivals.Valid() ? -1 : 1;
    for (;;) {
        // Cleared before the drain: a message queued during it raises the signal again and is
        // handled by the next round, so none waits for a later arrival.
        arrivals.Clear();
        drain();
        std::array<pollfd, 2> fds{{{m_Stop.Fd(), POLLIN, 0}, {arrivals.Fd(), POLLIN, 0}}};
        int ready = 0;
        while ((ready = poll(fds.data(), fds.size(), timeoutMs)) < 0 && errno == EINTR) {
        }
        if (ready < 0) {
            // The system is out of memory for the poll: try again shortly rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (fds[0].revents != 0) {
            return;
        }
    }
}

}  // namespace ferd
