// The whole update's progress and its texts.
#include "session/update_progress.h"

#include <cstdio>
#include <variant>

namespace ferd {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kRateAfterSeconds = 0.2;

}  // namespace

void CUpdateProgress::Note(const UpdateEvent& event, TimePoint now) {
    if (const auto* phase = std::get_if<PhaseEvent>(&event)) {
        if (phase->phase == Phase::Write && !m_WriteStart) {
            m_WriteStart = now;
        }
    } else if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
        m_nBytes = progress->overallBytes;
        m_nTotal = progress->overallTotal;
        if (!m_WriteStart) {
            m_WriteStart = now;
        }
    }
}

std::optional<double> CUpdateProgress::Rate(TimePoint now) const {
    if (!m_WriteStart || m_nBytes == 0) {
        return std::nullopt;
    }
    const double seconds = std::chrono::duration<double>(now - *m_WriteStart).count();
    if (seconds <= kRateAfterSeconds) {
        return std::nullopt;
    }
    return static_cast<double>(m_nBytes) / seconds;
}

std::optional<double> CUpdateProgress::SecondsLeft(TimePoint now) const {
    const auto rate = Rate(now);
    if (!rate || m_nBytes >= m_nTotal) {
        return std::nullopt;
    }
    return static_cast<double>(m_nTotal - m_nBytes) / *rate;
}

std::string PercentText(std::uint64_t part, std::uint64_t whole) {
    return std::to_string(whole > 0 ? part * 100 / whole : 0) + "%";
}

std::string ProgressBytesText(std::uint64_t bytes, std::uint64_t total) {
    const bool mib = total >= 1024 * 1024;
    const double unit = mib ? kMiB : 1024.0;
    char text[64];
    std::snprintf(text, sizeof text, mib ? "%.2f/%.2f MiB" : "%.0f/%.0f KiB",
                  static_cast<double>(bytes) / unit, static_cast<double>(total) / unit);
    return text;
}

std::string DurationText(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace ferd
