// How long an update spent writing and reading back, from the phases it reported, for the
// outcome's last lines.
#pragma once

#include <chrono>
#include <optional>

#include "engine/update_events.h"

namespace ferd::cli {

class CPhaseTimes {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Called with every event, in order, with the time it was reported.
    void Note(const UpdateEvent& event, TimePoint now);
    // Seconds from the first write to the read-back (or the finish, or now), and of the read-back.
    [[nodiscard]] std::optional<double> WriteSeconds(TimePoint now) const;
    [[nodiscard]] std::optional<double> VerifySeconds(TimePoint now) const;

private:
    std::optional<TimePoint> m_FirstWrite;
    std::optional<TimePoint> m_FirstVerify;
    std::optional<TimePoint> m_Finish;
};

}  // namespace ferd::cli
