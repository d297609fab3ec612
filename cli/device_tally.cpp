/*
 * Each count is changed under m_Mutex, which is let go before the inner reporter is called, so a
 * slow reporter never holds up Taken.
 */
#include "cli/device_tally.h"

namespace ferd::cli {

CDeviceTally::CDeviceTally(IProgressReporter& inner, ReporterClock now)
    : m_Inner(inner), m_Now(std::move(now)), m_Start(m_Now()) {}

void CDeviceTally::Event(const UpdateEvent& event) {
    if (std::holds_alternative<RetryEvent>(event)) {
        std::lock_guard lock(m_Mutex);
        ++m_Counts.retries;
    }
    m_Inner.Event(event);
}

void CDeviceTally::Outcome(const OutcomeReport& report) {
    {
        std::lock_guard lock(m_Mutex);
        // Stays 0 until an outcome comes; a second outcome would replace both time and report.
        m_Counts.seconds = std::chrono::duration<double>(m_Now() - m_Start).count();
        m_Counts.outcome = report;
    }
    m_Inner.Outcome(report);
}

CDeviceTally::Counts CDeviceTally::Taken() const {
    std::lock_guard lock(m_Mutex);
    return m_Counts;
}

}  // namespace ferd::cli
