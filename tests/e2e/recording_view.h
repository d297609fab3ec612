// A session view for the end-to-end tests: it keeps the status line, the error boxes and the
// outcome, and shows each message sent to a hook first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "session/session_view.h"
#include "session/update_session.h"

namespace ferd::test {

class CRecordingView final : public ISessionView {
public:
    // Worker thread.
    void SetStatusText(const std::string& text) override;
    void ShowErrorBox(ErrorId text) override;
    void OnSleepNotHeld(const std::string&) override {}
    // Worker thread: hands the message to onSent.
    void OnSent(std::span<const std::uint8_t> message, bool sent) override;

    // The completion to hand to CUpdateSession::Start.
    [[nodiscard]] CUpdateSession::Completion Completion();
    // Test thread. Waits until the update has ended; nothing when the time ran out.
    [[nodiscard]] std::optional<UpdateOutcome> WaitForOutcome(std::chrono::milliseconds timeout);
    [[nodiscard]] std::vector<ErrorId> ErrorBoxes() const;
    [[nodiscard]] std::string StatusText() const;

    // Called on the sending thread with every message and whether it went out. Set before Start.
    std::function<void(std::span<const std::uint8_t>, bool)> onSent;

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Ended;
    std::optional<UpdateOutcome> m_Outcome;
    std::vector<ErrorId> m_ErrorBoxes;
    std::string m_Status;
};

}  // namespace ferd::test
