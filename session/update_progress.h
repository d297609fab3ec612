// The whole update's progress from the engine's reports: bytes acknowledged of every byte the
// update writes, and the time left at the rate since the first write row began. Pure: fed events
// and times, so that the terminal's live line and the window's progress line count alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/update_events.h"

namespace ferd {

class CUpdateProgress {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // One of the engine's reports, at now.
    void Note(const UpdateEvent& event, TimePoint now);

    [[nodiscard]] std::uint64_t Bytes() const { return m_nBytes; }
    // 0 until the first write row reports.
    [[nodiscard]] std::uint64_t Total() const { return m_nTotal; }
    // Bytes a second since the first write row began; nothing before a byte is in, or within
    // the first 0.2 s, when a rate says nothing yet.
    [[nodiscard]] std::optional<double> Rate(TimePoint now) const;
    // Seconds left at that rate; nothing without a rate or once every byte is in.
    [[nodiscard]] std::optional<double> SecondsLeft(TimePoint now) const;

private:
    std::uint64_t m_nBytes = 0;
    std::uint64_t m_nTotal = 0;
    std::optional<TimePoint> m_WriteStart;
};

// "37%": part of whole, rounded down; "0%" for an empty whole.
[[nodiscard]] std::string PercentText(std::uint64_t part, std::uint64_t whole);
// "2.10/7.05 MiB" once the whole is a MiB or more, else "36/224 KiB".
[[nodiscard]] std::string ProgressBytesText(std::uint64_t bytes, std::uint64_t total);
// "m:ss", rounded to the second.
[[nodiscard]] std::string DurationText(double seconds);

}  // namespace ferd
