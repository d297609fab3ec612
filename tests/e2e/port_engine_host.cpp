// The engine host over real ports.
#include "tests/e2e/port_engine_host.h"

#include <thread>

namespace ferd::test {

// Passes the engine's traffic straight between it and the two MIDI ports, and keeps status text,
// error boxes and the unlock under m_Mutex so that a test thread can read them as copies while the
// engine runs. Step text, progress and EnableExecute are dropped. UnlockControls ends
// WaitUntilUnlocked; the flag is never cleared, so one host serves one wait for an update.
int CPortEngineHost::SendSysEx(std::span<const std::uint8_t> message) {
    if (onSend) {
        onSend(message);
    }
    return m_Out.SendLongMessage(message) ? 0 : -1;
}

std::optional<std::span<const std::uint8_t>> CPortEngineHost::GetFrontMessage() {
    return m_In.GetFrontMessage();
}

void CPortEngineHost::PopFrontMessage() {
    m_In.PopFrontMessage();
}

void CPortEngineHost::SetStatusText(const std::string& text) {
    std::lock_guard lock(m_Mutex);
    m_Status = text;
}

void CPortEngineHost::SetStepText(const std::string&) {}

void CPortEngineHost::SetProgressRange(std::int32_t, std::int32_t) {}

void CPortEngineHost::SetProgressPos(std::int32_t) {}

void CPortEngineHost::ShowErrorBox(ErrorId text) {
    std::lock_guard lock(m_Mutex);
    m_ErrorBoxes.push_back(text);
}

void CPortEngineHost::UnlockControls() {
    {
        std::lock_guard lock(m_Mutex);
        m_bUnlocked = true;
    }
    m_Unlocked.notify_all();
}

void CPortEngineHost::EnableExecute(bool) {}

bool CPortEngineHost::WaitUntilUnlocked(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_Mutex);
    // The predicate covers an unlock that came before the wait, and spurious wake-ups.
    return m_Unlocked.wait_for(lock, timeout, [this] { return m_bUnlocked; });
}

std::vector<ErrorId> CPortEngineHost::ErrorBoxes() const {
    std::lock_guard lock(m_Mutex);
    return m_ErrorBoxes;
}

std::string CPortEngineHost::StatusText() const {
    std::lock_guard lock(m_Mutex);
    return m_Status;
}

WaitResult CScaledClock::WaitForEvent(CAutoResetEvent& event, std::chrono::milliseconds timeout) {
    // Whole milliseconds, rounded down: 50 ms with a divisor of 100 becomes 0. The divisor must
    // not be 0.
    return event.WaitFor(timeout / m_nDivisor);
}

void CScaledClock::Pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration / m_nDivisor);
}

}  // namespace ferd::test
