#include "cli/cli_view.h"

#include <ostream>

#include "cli/report_lines.h"

namespace ferd::cli {

void CCliView::Warn(const std::string& warning) {
    // On a terminal the reporter prints it above the live line, not across it.
    m_Reporter.Warning(warning);
    if (m_bJson) {
        const std::lock_guard lock(m_ErrMutex);
        m_Err << WarningLine(warning) << std::endl;  // for a person watching standard error
    }
}

void CCliView::OnSent(std::span<const std::uint8_t> message, bool sent) {
    if (m_pTrace != nullptr) {
        m_pTrace->Sent(message, sent);
    }
}

void CCliView::OnReceived(std::span<const std::uint8_t> message) {
    if (m_pTrace != nullptr) {
        m_pTrace->Received(message);
    }
}

}  // namespace ferd::cli
