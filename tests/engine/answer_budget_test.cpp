// The answer budget's token bucket on its own: a burst, the refill, and a quiet spell that saves
// no more than the burst.
#include "engine/answer_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferd {
namespace {

using std::chrono::milliseconds;

// Feeds CAnswerBudget a list of requests at given times and checks which of them it grants. Each
// case gets a budget of its own, and its asks run in order against that one budget, so every
// answer depends on the asks before it. Times are plain numbers handed to Take, so nothing sleeps.
struct Ask {
    int at;  // ms
    bool answered;
};

struct BudgetCase {
    const char* name;
    AnswerRate rate;
    std::vector<Ask> asks;
};

TEST(AnswerBudget, AnswersABurstThenOneEachRefill) {
    // In the first case refills fall due at 10, 20 and 30 ms: the ask at 25 takes the one from 20,
    // 29 is too early and 30 succeeds, so the refill is not counted from the ask. In the partly
    // spent case one of four is left, 35 ms add three, and the fifth ask at 35 is refused. After
    // the clock goes back to 50, the next refill is due at 60.
    const BudgetCase cases[] = {
        {"a burst, then one each refill counted from the last",
         {.burst = 3, .refill = milliseconds{10}},
         {{0, true},
          {0, true},
          {0, true},
          {0, false},
          {9, false},
          {10, true},
          {10, false},
          {25, true},
          {29, false},
          {30, true}}},
        {"a long quiet spell saves no more than the burst",
         {.burst = 2, .refill = milliseconds{10}},
         {{0, true}, {0, true}, {100000, true}, {100000, true}, {100000, false}}},
        {"requests at the refill rate are all answered",
         {.burst = 1, .refill = milliseconds{10}},
         {{0, true}, {10, true}, {20, true}, {25, false}, {30, true}, {40, true}}},
        {"the first request, whenever it comes, finds the whole burst",
         {.burst = 2, .refill = milliseconds{1000}},
         {{5000, true}, {5000, true}, {5001, false}}},
        {"the refill goes on from a partly spent budget",
         {.burst = 4, .refill = milliseconds{10}},
         {{0, true},
          {0, true},
          {0, true},
          {35, true},
          {35, true},
          {35, true},
          {35, true},
          {35, false}}},
        {"a clock that went back starts over",
         {.burst = 1, .refill = milliseconds{10}},
         {{100, true}, {50, false}, {60, true}}},
        {"a zero rate still answers one at a time",
         {.burst = 0, .refill = milliseconds{0}},
         {{0, true}, {0, false}, {1, true}}},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAnswerBudget budget(c.rate);
        for (const Ask& ask : c.asks) {
            SCOPED_TRACE("at " + std::to_string(ask.at) + " ms");
            EXPECT_EQ(budget.Take(milliseconds{ask.at}), ask.answered);
        }
    }
}

}  // namespace
}  // namespace ferd
