// Bookkeeping of doubtful rows.
#include "engine/row_certainty.h"

#include <algorithm>

namespace ferd {

// One slot more than there are rows, so a row number indexes directly; slot 0 is unused.
CRowCertainty::CRowCertainty(int rows) : m_Doubtful(static_cast<std::size_t>(rows) + 1, false) {}

void CRowCertainty::EnterRow(int row) {
    m_nRow = row;
    if (!m_bInStep) {
        Doubt(row, row);
    }
}

void CRowCertainty::TimedOut() {
    Resent();
    m_bInStep = false;
}

void CRowCertainty::Resent() {
    Disturb();
    // After a forgiven quiet period at row 3, trouble in row 7 doubts rows 4 to 7; after a settled
    // one, only row 7.
    Doubt(m_bSuspect ? m_nSettledFrom : m_nRow, m_nRow);
}

void CRowCertainty::Missing() {
    TimedOut();
}

void CRowCertainty::Extra() {
    Disturb();
    Doubt(m_nSettledFrom, m_nRow);
    m_bInStep = false;
}

void CRowCertainty::Settled() {
    m_bInStep = true;
    m_bSuspect = false;
    // The current row keeps any doubt it already has; only the range for later trouble starts
    // after it.
    m_nSettledFrom = m_nRow + 1;
}

void CRowCertainty::Forgiven() {
    // Settled clears the suspicion, so it has to run before the flag is set.
    Settled();
    m_bSuspect = true;
}

void CRowCertainty::DoubtAll() {
    std::fill(m_Doubtful.begin() + 1, m_Doubtful.end(), true);
}

bool CRowCertainty::IsDoubtful(int row) const {
    return row > 0 && static_cast<std::size_t>(row) < m_Doubtful.size() &&
           m_Doubtful[static_cast<std::size_t>(row)];
}

void CRowCertainty::SetCertain(int row) {
    if (row > 0 && static_cast<std::size_t>(row) < m_Doubtful.size()) {
        m_Doubtful[static_cast<std::size_t>(row)] = false;
    }
}

void CRowCertainty::Doubt(int from, int to) {
    // A range that begins after its end, as right after settling, marks nothing.
    const int last = std::min(to, static_cast<int>(m_Doubtful.size()) - 1);
    for (int row = std::max(from, 1); row <= last; ++row) {
        m_Doubtful[static_cast<std::size_t>(row)] = true;
    }
}

void CRowCertainty::Disturb() {
    m_bDisturbed = true;
}

}  // namespace ferd
