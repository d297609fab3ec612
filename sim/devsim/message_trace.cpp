#include "sim/devsim/message_trace.h"

#include <cstdio>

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
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(message.size() * 3);
    for (const std::uint8_t b : message) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
        hex += ' ';
    }
    if (!hex.empty()) {
        hex.pop_back();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10.6f", seconds);
    // Not flushed per message: the device answers sooner so, and the file is closed at the end.
    m_File << stamp << ' ' << direction << ' ' << message.size() << ' ' << hex << '\n';
}

}  // namespace ferd::devsim
