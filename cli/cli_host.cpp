/*
 * Passes the engine's messages to and from the MIDI ports and, when a trace is given, records them
 * there; a send is traced after the attempt, together with its result.
 */
#include "cli/cli_host.h"

namespace ferd::cli {

int CCliHost::SendSysEx(std::span<const std::uint8_t> message) {
    const bool ok = m_Out.SendLongMessage(message);
    if (m_pTrace != nullptr) {
        m_pTrace->Sent(message, ok);
    }
    return ok ? 0 : -1;
}

std::optional<std::span<const std::uint8_t>> CCliHost::GetFrontMessage() {
    const auto message = m_In.GetFrontMessage();
    if (message && m_pTrace != nullptr) {
        m_pTrace->Received(*message);  // the dispatcher takes each message once, then pops it
    }
    return message;
}

void CCliHost::PopFrontMessage() {
    m_In.PopFrontMessage();
}

}  // namespace ferd::cli
