#include "cli/cli_view.h"

#include <ostream>

#include "cli/printable_text.h"

namespace ferd::cli {

void CCliView::Warn(const std::string& warning) {
    if (m_bJson) {
        m_Reporter.Warning(warning);
    }
    m_Err << Printable(warning) << std::endl;  // a stranger's port name comes from elsewhere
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
