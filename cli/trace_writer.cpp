#include "cli/trace_writer.h"

#include "midi/trace_line.h"

namespace ferd::cli {

CTraceWriter::CTraceWriter(const std::string& path) : m_File(path, std::ios::trunc) {}

void CTraceWriter::Sent(std::span<const std::uint8_t> message, bool ok) {
    Write("OUT", message, ok ? "" : " (send failed)");
}

void CTraceWriter::Received(std::span<const std::uint8_t> message) {
    Write("IN ", message, "");
}

void CTraceWriter::Write(const char* direction, std::span<const std::uint8_t> message,
                         const char* note) {
    const std::string line =
        TraceLine(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count(),
                  direction, message);
    bool firstFailure = false;
    {
        std::lock_guard lock(m_Mutex);
        // Flushed per message, so that a failing file is noticed at once and a trace cut short
        // by a crash still holds everything before it.
        m_File << line << note << '\n' << std::flush;
        if (!m_File && !m_bFailed.exchange(true)) {
            firstFailure = true;
        }
    }
    if (firstFailure && m_OnFailure) {
        m_OnFailure();
    }
}

}  // namespace ferd::cli
