// How often the dispatcher answers the device's own requests (identity requests, commands 01, 04,
// 05 and unknown ones): a token bucket. Each answer holds the dispatch thread for a send, so a
// flood of requests would otherwise keep it sending while real replies wait behind them. Pure:
// the caller passes the time.
#pragma once

#include <chrono>
#include <cstdint>

namespace ferd {

struct AnswerRate {
    std::uint32_t burst;               // answers that may go out at once after a quiet spell
    std::chrono::milliseconds refill;  // one more answer each time this has passed
};

class CAnswerBudget {
public:
    explicit CAnswerBudget(AnswerRate rate);

    // Dispatch thread. True, spending one answer, when one may go out at now; false when the
    // budget is spent (the request goes unanswered). now never goes back.
    [[nodiscard]] bool Take(std::chrono::milliseconds now);

private:
    AnswerRate m_Rate;
    std::uint32_t m_nLeft;
    // The time up to which refills have been counted; unset before the first Take.
    std::chrono::milliseconds m_CountedTo{0};
    bool m_bStarted = false;
};

}  // namespace ferd
