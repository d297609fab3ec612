#include "cli/plain_reporter.h"

namespace ferd::cli {

void CPlainReporter::Step(const std::string& text) {
    m_Step = text;
    m_Out << "Step " << text << std::endl;
}

void CPlainReporter::Status(const std::string& text) {
    // The transmit text changes with every block; only the first of a row is worth a line.
    const bool transmit = text.rfind("Data transmit", 0) == 0;
    const bool sameKind = transmit && m_LastStatus.rfind("Data transmit", 0) == 0;
    if (!text.empty() && text != m_LastStatus && !sameKind) {
        m_Out << "  " << text << std::endl;
    }
    m_LastStatus = text;
}

void CPlainReporter::Range(std::int32_t, std::int32_t upper) {
    m_nUpper = upper;
}

void CPlainReporter::Position(std::int32_t position) {
    if (position == m_nUpper && m_LastStatus.rfind("Data transmit", 0) == 0) {
        m_Out << "  " << position << " bytes written" << std::endl;
        m_LastStatus.clear();
    }
}

void CPlainReporter::Error(ErrorId text) {
    m_Err << "Error: " << LoadString(text) << std::endl;
}

void CPlainReporter::Outcome(ExitCode code, std::string_view text) {
    if (code == ExitCode::Completed && text != m_LastStatus) {
        m_Out << text << std::endl;
    } else if (code == ExitCode::Aborted || code == ExitCode::Failed) {
        m_Err << text << std::endl;
    }
}

}  // namespace ferd::cli
