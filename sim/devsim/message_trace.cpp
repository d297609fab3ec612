#include "sim/devsim/message_trace.h"

#include "midi/trace_line.h"

namespace ferd::devsim {

CMessageTrace::CMessageTrace(const std::string& path) : m_bOpen(!path.empty()) {
    if (m_bOpen) {
        m_File.open(path, std::ios::trunc);
    }
}

void CMessageTrace::Write(const char* direction, std::span<const std::uint8_t> message) {
    if (!m_bOpen || !m_File) {
        return;
    }
    // Not flushed per message: the device answers sooner so, and the file is closed at the end.
    m_File << TraceLine(
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count(),
                  direction, message)
           << '\n';
}

}  // namespace ferd::devsim
