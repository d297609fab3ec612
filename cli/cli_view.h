// ferdupdate's view of its update session: the engine's phase, progress and retry values go to a
// reporter, every message to the --trace file, and the warnings to the reporter. The window's
// display operations have no use here: the outcome carries the error. Nothing here waits for a
// user.
#pragma once

#include <iosfwd>
#include <mutex>

#include "cli/progress_reporter.h"
#include "cli/trace_writer.h"
#include "engine/failure_causes.h"
#include "session/session_view.h"

namespace ferd::cli {

class CCliView final : public ISessionView {
public:
    // Warnings go to the reporter; with json, to err as well.
    CCliView(IProgressReporter& reporter, std::ostream& err, bool json)
        : m_Reporter(reporter), m_Err(err), m_bJson(json) {}

    // Main thread, before the ports open: where the messages are traced.
    void SetTrace(CTraceWriter* trace) { m_pTrace = trace; }

    // Worker thread.
    void OnUpdateEvent(const UpdateEvent& event) override { m_Reporter.Event(event); }
    // Any thread: through the reporter (with json also once on stderr).
    void Warn(const std::string& warning);
    // The worker thread, before the first message.
    void OnSleepNotHeld(const std::string& warning) override { Warn(warning); }
    // The backend's watcher thread.
    void OnStranger(const std::string& warning) override { Warn(warning); }
    // The worker thread.
    void OnSlowAnswers(const SlowAnswers& slow) override { Warn(SlowAnswersText(slow)); }
    void OnServiceStalled(const std::string& warning) override { Warn(warning); }
    // The worker thread, at the end.
    void OnInputLost(const std::string& warning) override { Warn(warning); }
    // Worker and dispatch thread.
    void OnSent(std::span<const std::uint8_t> message, bool sent) override;
    void OnReceived(std::span<const std::uint8_t> message) override;

private:
    IProgressReporter& m_Reporter;
    std::ostream& m_Err;
    std::mutex m_ErrMutex;  // warnings come from the worker and the backend's watcher thread
    bool m_bJson;
    CTraceWriter* m_pTrace = nullptr;
};

}  // namespace ferd::cli
