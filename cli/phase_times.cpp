/*
 * Keeps the moments at which writing, reading back and finishing began, and derives the two
 * durations from them on request.
 */
#include "cli/phase_times.h"

namespace ferd::cli {
namespace {

double Seconds(CPhaseTimes::TimePoint from, CPhaseTimes::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

void CPhaseTimes::Note(const UpdateEvent& event, TimePoint now) {
    const auto* phase = std::get_if<PhaseEvent>(&event);
    if (phase == nullptr) {
        return;
    }
    // Only the first write counts, since the phase can be reported again for later rows; a write
    // after the read-back began therefore falls into the read-back's time.
    if (phase->phase == Phase::Write && !m_FirstWrite) {
        m_FirstWrite = now;
    } else if (phase->phase == Phase::Verify && !m_FirstVerify) {
        m_FirstVerify = now;
    } else if (phase->phase == Phase::Finish) {
        m_Finish = now;
    }
}

std::optional<double> CPhaseTimes::WriteSeconds(TimePoint now) const {
    if (!m_FirstWrite) {
        return std::nullopt;
    }
    // Writing from 2 s with the read-back starting at 10 s gives 8.0; without a read-back the
    // finish ends it, and failing that, now.
    return Seconds(*m_FirstWrite, m_FirstVerify ? *m_FirstVerify : m_Finish ? *m_Finish : now);
}

std::optional<double> CPhaseTimes::VerifySeconds(TimePoint now) const {
    if (!m_FirstVerify) {
        return std::nullopt;
    }
    return Seconds(*m_FirstVerify, m_Finish ? *m_Finish : now);
}

}  // namespace ferd::cli
