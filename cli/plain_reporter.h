// Plain lines, for logs and pipes: one per step, per erase, per written image, per retry, the
// device and boot decision, and the outcome; or, quiet, only the warnings and the outcome.
#pragma once

#include <mutex>
#include <ostream>

#include "cli/phase_times.h"
#include "cli/progress_reporter.h"

namespace ferd::cli {

class CPlainReporter final : public IProgressReporter {
public:
    // quiet (--quiet): warnings, errors and the outcome only.
    CPlainReporter(std::ostream& out, std::ostream& err,
                   ReporterClock now = std::chrono::steady_clock::now, bool quiet = false)
        : m_Out(out), m_Err(err), m_Now(std::move(now)), m_bQuiet(quiet) {}
    void Event(const UpdateEvent& event) override;
    void FirmwareSummary(const RunSummary& summary) override;
    void Summary(const RunSummary& summary) override;
    void Warning(std::string_view text) override;
    void Outcome(const OutcomeReport& report) override;

private:
    // Called with m_Mutex held.
    void On(const PhaseEvent& phase);
    void On(const ProgressEvent& progress);
    void On(const RetryEvent& retry);
    void On(const DeviceEvent& device);
    void On(const BootEvent& boot);
    void On(const WaitEvent& wait);

    std::mutex m_Mutex;
    std::ostream& m_Out;
    std::ostream& m_Err;
    ReporterClock m_Now;
    bool m_bQuiet;
    CPhaseTimes m_Times;
    int m_nStep = -1;  // the step last printed
    bool m_bRowStarted = false;
    bool m_bFirmwareTold = false;  // FirmwareSummary showed the firmware lines
    bool m_bVerifying = false;     // progress is of a read-back, not of a write
};

}  // namespace ferd::cli
