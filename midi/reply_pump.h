// CReplyPump: the dispatch thread. It sleeps until the input port has queued a message, then
// calls its drain function, which empties the whole queue (the engine's ProcessReplies). It never
// wakes for nothing: no period, no time-out.
#pragma once

#include <functional>
#include <thread>

#include "midi/midi_in_port.h"
#include "platform/wake_fd.h"

namespace ferd {

class CReplyPump {
public:
    // Dispatch thread: empties the port's queue. Calls never overlap.
    using Drain = std::function<void()>;

    CReplyPump() = default;
    // Stops the thread.
    ~CReplyPump();
    CReplyPump(const CReplyPump&) = delete;
    CReplyPump& operator=(const CReplyPump&) = delete;

    // Window or main thread. Stops a running pump first, then starts the thread: it drains once
    // at once (messages queued before the start) and then each time the port announces one.
    // Works whether the port is open or not, and goes on across its closing and reopening.
    // False when no thread or wake-up could be had.
    [[nodiscard]] bool Start(CMidiInPort& port, Drain drain);
    // Window or main thread, never from the drain. Wakes the thread and joins it: when it
    // returns, no drain runs and none will start. Harmless when not running.
    void Stop();
    [[nodiscard]] bool IsRunning() const { return m_Thread.joinable(); }

private:
    // Dispatch thread.
    void Run(CWakeFd& arrivals, const Drain& drain);

    CWakeFd m_Stop;
    std::thread m_Thread;
};

}  // namespace ferd
