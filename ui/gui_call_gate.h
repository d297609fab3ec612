// Runs operations of other threads on the GUI thread and lets the caller wait for them, until the
// window starts closing: from then on nobody waits, so the GUI thread may join the caller.
// No toolkit: the GUI thread is reached through IGuiThread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/gui_thread.h"

namespace ferd {

class CGuiCallGate {
public:
    // Tells the waiting caller that the operation is over; callable from the GUI thread, at any
    // time, also after the gate is gone.
    using Completion = std::function<void()>;

    // gui outlives the gate and every caller that may still be inside Run.
    explicit CGuiCallGate(IGuiThread& gui);
    CGuiCallGate(const CGuiCallGate&) = delete;
    CGuiCallGate& operator=(const CGuiCallGate&) = delete;

    // Any thread. Runs op on the GUI thread and returns once it has run. On the GUI thread it
    // runs at once. Once closed, it returns at once and op does not run.
    void Run(std::function<void()> op);
    // Any thread. As Run, but returns only when op has called its completion (a box that the user
    // closes later), or the gate has closed. On the GUI thread it starts op and does not wait.
    void RunUntilDone(std::function<void(Completion)> op);
    // Any thread. Queues op for the GUI thread and returns at once (a thread that must never
    // wait for the GUI thread); op does not run once the gate has closed.
    void Post(std::function<void()> op);

    // GUI thread. Releases every waiting caller; later calls return at once without running.
    void Close();
    // Any thread.
    [[nodiscard]] bool IsClosed() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };

    IGuiThread& m_Gui;
    std::shared_ptr<State> m_pState;
};

}  // namespace ferd
