/*
 * Turns update events into lines of text as they arrive, each flushed by std::endl. Event notes
 * the time and then hands the event to the On overload for its type; PhaseEvent sets the state by
 * which later ProgressEvents are read, so events must come in order. The public methods hold one
 * mutex throughout, and the On overloads rely on that. Outcome adds the measured times to the
 * report at the end.
 */
#include "cli/plain_reporter.h"

#include "cli/report_lines.h"

#include <algorithm>

namespace ferd::cli {

void CPlainReporter::Event(const UpdateEvent& event) {
    std::lock_guard lock(m_Mutex);
    // Noted before the quiet test, because Outcome reports the times in quiet mode too.
    m_Times.Note(event, m_Now());
    if (m_bQuiet) {
        return;
    }
    std::visit([this](const auto& e) { On(e); }, event);
}

void CPlainReporter::On(const PhaseEvent& phase) {
    // The step counter stays on the last row through the finish, as the window shows it.
    const int step = phase.row > 0 ? phase.row : std::max(m_nStep, 0);
    // m_nStep starts at -1, so a first phase with row 0 still prints its step. Rows 0, 1, 1, 2, 0
    // print steps 0, 1 and 2: the last 0 keeps step 2.
    if (step != m_nStep) {
        m_Out << "Step " << step << "/" << phase.rows << std::endl;
        m_nStep = step;
    }
    // Each phase starts afresh, so the next write prints its "Data transmit" line again.
    m_bRowStarted = false;
    m_bVerifying = phase.phase == Phase::Verify;
    if (phase.phase == Phase::Erase) {
        m_Out << "  " << LoadString(TextId::ErasingFlash) << std::endl;
    } else if (m_bVerifying) {
        m_Out << "  Verifying row " << phase.row << std::endl;
    }
}

void CPlainReporter::On(const ProgressEvent& progress) {
    if (m_bVerifying) {
        if (progress.bytes == progress.total) {
            m_Out << "  " << progress.total << " bytes read back and right" << std::endl;
        }
        return;
    }
    // The first progress of a write prints the 0 line whatever its byte count; after that only the
    // full count prints.
    if (!m_bRowStarted) {
        m_Out << "  Data transmit  0 / " << progress.total << std::endl;
        m_bRowStarted = true;
    }
    if (progress.bytes == progress.total) {
        m_Out << "  " << progress.total << " bytes written (" << progress.overallBytes << " of "
              << progress.overallTotal << ")" << std::endl;
    }
}

void CPlainReporter::On(const RetryEvent& retry) {
    m_Out << "  Retry " << retry.attempt << " of " << retry.maxAttempts << ": ";
    if (retry.reason == RetryEvent::Reason::TimedOut) {
        m_Out << "no answer" << std::endl;
    } else {
        m_Out << "the device answered with error " << retry.status << std::endl;
    }
}

void CPlainReporter::On(const DeviceEvent& device) {
    m_Out << "  " << DeviceLine(device) << std::endl;
}

void CPlainReporter::On(const BootEvent& boot) {
    m_Out << "  " << BootLine(boot) << std::endl;
}

void CPlainReporter::On(const WaitEvent&) {}  // the retries after a silence are told

void CPlainReporter::FirmwareSummary(const RunSummary& summary) {
    std::lock_guard lock(m_Mutex);
    if (!m_bQuiet) {
        WriteFirmwareLines(m_Out, summary);
    }
    m_bFirmwareTold = true;
}

void CPlainReporter::Summary(const RunSummary& summary) {
    std::lock_guard lock(m_Mutex);
    if (m_bQuiet) {
        return;
    }
    WritePortLines(m_Out, summary);
    // Tells the firmware lines here only if FirmwareSummary has not already done so.
    if (!m_bFirmwareTold) {
        WriteFirmwareLines(m_Out, summary);
    }
}

// No quiet test: warnings are shown in either mode.
void CPlainReporter::Warning(std::string_view text) {
    std::lock_guard lock(m_Mutex);
    m_Err << WarningLine(text) << std::endl;
}

void CPlainReporter::Outcome(const OutcomeReport& report) {
    std::lock_guard lock(m_Mutex);
    // The report is const, so the times go into a copy.
    OutcomeReport timed = report;
    timed.writeSeconds = m_Times.WriteSeconds(m_Now());
    timed.verifySeconds = m_Times.VerifySeconds(m_Now());
    WriteOutcomeLines(m_Out, m_Err, timed);
}

}  // namespace ferd::cli
