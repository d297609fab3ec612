// The GUI call gate: calls queued on the GUI thread, and a wait that closing releases.
#include "ui/gui_call_gate.h"

namespace ferd {

CGuiCallGate::CGuiCallGate(IGuiThread& gui) : m_Gui(gui), m_pState(std::make_shared<State>()) {}

void CGuiCallGate::Run(std::function<void()> op) {
    // op and its completion run inside the same queued call, so the caller wakes once op has
    // returned.
    RunUntilDone([op = std::move(op)](const Completion& done) {
        op();
        done();
    });
}

void CGuiCallGate::RunUntilDone(std::function<void(Completion)> op) {
    if (IsClosed()) {
        return;
    }
    if (m_Gui.IsCurrent()) {
        op([] {});  // the GUI thread never waits for itself
        return;
    }

    // The queued call and the completion share the state and hold no pointer to the gate, so a
    // late completion still finds a live mutex. finished belongs to this call: waiters share one
    // condition, yet each leaves only for its own result or for closing.
    auto state = m_pState;
    auto finished = std::make_shared<bool>(false);
    Completion done = [state, finished] {
        {
            std::lock_guard lock(state->mutex);
            *finished = true;
        }
        state->changed.notify_all();
    };
    m_Gui.Post([state, op = std::move(op), done] {
        // Read again here, since the gate may have closed between queueing and running. The lock
        // is released before op starts, because op may call done at once and done takes the same
        // mutex.
        bool closed = false;
        {
            std::lock_guard lock(state->mutex);
            closed = state->closed;
        }
        if (closed) {
            done();
        } else {
            op(done);
        }
    });

    std::unique_lock lock(state->mutex);
    // Returning does not prove that op ran: closing ends the wait too.
    state->changed.wait(lock, [&] { return *finished || state->closed; });
}

void CGuiCallGate::Post(std::function<void()> op) {
    if (IsClosed()) {
        return;
    }
    m_Gui.Post([state = m_pState, op = std::move(op)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) {
                return;
            }
        }
        op();
    });
}

void CGuiCallGate::Close() {
    {
        std::lock_guard lock(m_pState->mutex);
        m_pState->closed = true;
    }
    m_pState->changed.notify_all();
}

bool CGuiCallGate::IsClosed() const {
    std::lock_guard lock(m_pState->mutex);
    return m_pState->closed;
}

}  // namespace ferd
