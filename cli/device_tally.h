// What a device's row in the table at the end of a run of several needs: it passes everything on
// to the device's reporter and keeps the count of retries, the time to the outcome and the
// outcome itself.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "cli/progress_reporter.h"

namespace ferd::cli {

class CDeviceTally final : public IProgressReporter {
public:
    // The time counts from construction.
    explicit CDeviceTally(IProgressReporter& inner,
                          ReporterClock now = std::chrono::steady_clock::now);

    void Summary(const RunSummary& summary) override { m_Inner.Summary(summary); }
    void Event(const UpdateEvent& event) override;
    void Warning(std::string_view text) override { m_Inner.Warning(text); }
    void Outcome(const OutcomeReport& report) override;
    [[nodiscard]] std::optional<std::chrono::milliseconds> TickIn() override {
        return m_Inner.TickIn();
    }
    [[nodiscard]] NativeWaitable TickWaitable() const override { return m_Inner.TickWaitable(); }
    void Tick() override { m_Inner.Tick(); }

    struct Counts {
        int retries = 0;
        double seconds = 0;
        std::optional<OutcomeReport> outcome;  // once told
    };
    [[nodiscard]] Counts Taken() const;

private:
    IProgressReporter& m_Inner;
    ReporterClock m_Now;
    std::chrono::steady_clock::time_point m_Start;
    mutable std::mutex m_Mutex;
    Counts m_Counts;
};

}  // namespace ferd::cli
