#include "cli/terminal_reporter.h"

#include <cstdio>

namespace ferd::cli {
namespace {

constexpr int kBarWidth = 24;
constexpr std::chrono::milliseconds kRedrawEvery{100};

std::string Duration(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

void CTerminalReporter::Step(const std::string& text) {
    m_Step = text;
    Redraw(true);
}

void CTerminalReporter::Status(const std::string& text) {
    if (text.rfind("Data transmit", 0) == 0) {
        m_Activity = "writing";
        m_bWriting = true;
    } else if (!text.empty()) {
        m_Activity = text.rfind("Erasing", 0) == 0 ? "erasing" : text;
        m_bWriting = false;
    }
    Redraw(false);
}

void CTerminalReporter::Range(std::int32_t, std::int32_t upper) {
    m_nUpper = upper;
    m_nPosition = 0;
    m_WriteStart = m_Now();
    Redraw(true);
}

void CTerminalReporter::Position(std::int32_t position) {
    m_nPosition = position;
    Redraw(position == m_nUpper);
}

void CTerminalReporter::Error(ErrorId text) {
    if (m_bDrawn) {
        m_Out << "\n";
        m_bDrawn = false;
    }
    m_Err << "Error: " << LoadString(text) << std::endl;
}

void CTerminalReporter::Outcome(ExitCode code, std::string_view text) {
    if (m_bDrawn) {
        m_Out << "\n";
        m_bDrawn = false;
    }
    (code == ExitCode::Completed ? m_Out : m_Err) << text << std::endl;
}

std::string CTerminalReporter::Line() const {
    std::string line = "[" + m_Step + "] " + m_Activity;
    if (m_nUpper <= 0) {
        return line;
    }
    const double fraction = static_cast<double>(m_nPosition) / m_nUpper;
    const int filled = static_cast<int>(fraction * kBarWidth);
    line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
    if (!m_bWriting) {
        return line;
    }
    line += " " + std::to_string(m_nPosition) + "/" + std::to_string(m_nUpper) + " B";
    const double seconds = std::chrono::duration<double>(m_Now() - m_WriteStart).count();
    if (seconds > 0.2 && m_nPosition > 0) {
        const double rate = m_nPosition / seconds;
        char text[64];
        std::snprintf(text, sizeof text, " %.1f KiB/s, %s left", rate / 1024.0,
                      Duration((m_nUpper - m_nPosition) / rate).c_str());
        line += text;
    }
    return line;
}

void CTerminalReporter::Redraw(bool force) {
    const auto now = m_Now();
    if (!force && m_bDrawn && now - m_LastDraw < kRedrawEvery) {
        return;
    }
    m_LastDraw = now;
    m_Out << "\r" << Line() << "\x1b[K" << std::flush;
    m_bDrawn = true;
}

}  // namespace ferd::cli
