// One JSON object per line for other programs: phases, progress, retries, the device found, the
// boot decision, warnings, and last the outcome. Each line carries the seconds since the start.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>

#include "cli/phase_times.h"
#include "cli/progress_reporter.h"

namespace ferd::cli {

class CJsonReporter final : public IProgressReporter {
public:
    // The start of the run is the moment of construction. With a device, every line names it
    // ("device" after "event"), for a run that updates several side by side.
    explicit CJsonReporter(std::ostream& out, ReporterClock now = std::chrono::steady_clock::now,
                           std::optional<DeviceTag> device = std::nullopt);

    void Event(const UpdateEvent& event) override;
    void Summary(const RunSummary& summary) override;
    void Warning(std::string_view text) override;
    void Outcome(const OutcomeReport& report) override;
    // Main thread: what --identify found, one line.
    void Identity(const FoundDevice& found);

    // Progress lines go out at most this often; the last of a row always goes out.
    static constexpr std::chrono::milliseconds kProgressEvery{100};

private:
    // Called with m_Mutex held.
    [[nodiscard]] bool ProgressDue(const ProgressEvent& progress);
    [[nodiscard]] double Seconds() const;
    // One line of the body, with the device when there is one.
    template <typename Body>
    void Write(double seconds, const Body& body);

    std::mutex m_Mutex;
    std::ostream& m_Out;
    ReporterClock m_Now;
    std::chrono::steady_clock::time_point m_Start;
    std::chrono::steady_clock::time_point m_LastProgress{};
    bool m_bProgressSent = false;
    CPhaseTimes m_Times;
    std::optional<DeviceTag> m_Device;
};

}  // namespace ferd::cli
