// The answer budget: whole refill periods since the last count add answers, up to the burst.
#include "engine/answer_budget.h"

#include <algorithm>

namespace ferd {

CAnswerBudget::CAnswerBudget(AnswerRate rate)
    : m_Rate{.burst = std::max<std::uint32_t>(rate.burst, 1),
             .refill = std::max(rate.refill, std::chrono::milliseconds{1})},
      m_nLeft(m_Rate.burst) {}

bool CAnswerBudget::Take(std::chrono::milliseconds now) {
    if (!m_bStarted || now < m_CountedTo) {
        m_bStarted = true;
        m_CountedTo = now;
    }
    const auto periods = static_cast<std::uint64_t>((now - m_CountedTo) / m_Rate.refill);
    if (m_nLeft + periods >= m_Rate.burst) {
        // Full: a long quiet spell saves no more than the burst.
        m_nLeft = m_Rate.burst;
        m_CountedTo = now;
    } else {
        m_nLeft += static_cast<std::uint32_t>(periods);
        m_CountedTo += m_Rate.refill * static_cast<std::int64_t>(periods);
    }
    if (m_nLeft == 0) {
        return false;
    }
    --m_nLeft;
    return true;
}

}  // namespace ferd
