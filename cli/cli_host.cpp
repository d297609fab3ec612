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

void CCliHost::SetStatusText(const std::string& text) {
    if (text == LoadString(TextId::UpdateCompleted)) {
        m_bCompleted.store(true);
    }
    m_Reporter.Status(text);
}

void CCliHost::SetStepText(const std::string& text) {
    m_Reporter.Step(text);
}

void CCliHost::SetProgressRange(std::int32_t lower, std::int32_t upper) {
    m_Reporter.Range(lower, upper);
}

void CCliHost::SetProgressPos(std::int32_t position) {
    m_Reporter.Position(position);
}

void CCliHost::ShowErrorBox(ErrorId text) {
    if (!m_FirstError) {
        m_FirstError = text;
    }
    m_Reporter.Error(text);
}

void CCliHost::UnlockControls() {
    m_Reporter.Unlock();
}

void CCliHost::EnableExecute(bool enable) {
    m_Reporter.Execute(enable);
}

}  // namespace ferd::cli
