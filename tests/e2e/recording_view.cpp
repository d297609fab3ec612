// The end-to-end tests' session view.
#include "tests/e2e/recording_view.h"

namespace ferd::test {

// Collects what the session reports under one mutex, so the worker can write while the test thread
// reads copies. A stored outcome stays, so later waits return it at once.
void CRecordingView::SetStatusText(const std::string& text) {
    const std::lock_guard lock(m_Mutex);
    m_Status = text;
}

void CRecordingView::ShowErrorBox(ErrorId text) {
    const std::lock_guard lock(m_Mutex);
    m_ErrorBoxes.push_back(text);
}

void CRecordingView::OnSent(std::span<const std::uint8_t> message, bool sent) {
    if (onSent) {
        // The hook runs without the mutex held, so it may call StatusText or ErrorBoxes without
        // locking itself out.
        onSent(message, sent);
    }
}

CUpdateSession::Completion CRecordingView::Completion() {
    return [this](const UpdateOutcome& outcome) {
        {
            const std::lock_guard lock(m_Mutex);
            m_Outcome = outcome;
        }
        m_Ended.notify_all();
    };
}

std::optional<UpdateOutcome> CRecordingView::WaitForOutcome(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_Mutex);
    // The predicate catches an outcome stored before the wait began.
    m_Ended.wait_for(lock, timeout, [this] { return m_Outcome.has_value(); });
    return m_Outcome;
}

std::vector<ErrorId> CRecordingView::ErrorBoxes() const {
    const std::lock_guard lock(m_Mutex);
    return m_ErrorBoxes;
}

std::string CRecordingView::StatusText() const {
    const std::lock_guard lock(m_Mutex);
    return m_Status;
}

}  // namespace ferd::test
