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

void CRowCertainty::OutOfStep() {
    m_bInStep = false;
}

void CRowCertainty::Extra() {
    Doubt(m_nSettledFrom, m_nRow);
    m_bInStep = false;
}

void CRowCertainty::Doubt(int row) {
    Doubt(row, row);
}

void CRowCertainty::Settled() {
    m_bInStep = true;
    m_nSettledFrom = m_nRow + 1;
}

void CRowCertainty::SettledInRow() {
    m_bInStep = true;
    m_nSettledFrom = std::max(m_nRow, 1);
}

void CRowCertainty::Forgiven() {
    m_bInStep = true;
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

}  // namespace ferd
