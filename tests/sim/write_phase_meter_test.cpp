// The device's view of the write phase: each written row from its first block's arrival to its
// last answer's departure, both end cycles counted, summed over the rows.
#include <gtest/gtest.h>

#include <vector>

#include "firmware/flash_plan.h"
#include "firmware/image_table.h"
#include "sim/write_phase_meter.h"

namespace ferd::sim {
namespace {

constexpr std::uint64_t kPeriod = 2667;  // µs: 128 frames at 48000 Hz

CycleStamp Cycle(std::uint64_t n) {
    return {.number = n, .startMicros = n * kPeriod, .endMicros = (n + 1) * kPeriod};
}

// The first two written rows of the plan.
const std::uint32_t kRowA = kFlashPlan[2].address;
const std::uint32_t kRowB = kFlashPlan[4].address;
// Just past the end of image 129's row: erased, never written.
const std::uint32_t kUnwritten = kFlashPlan[8].address + *ImageSize(129);

struct Event {
    bool arrival;
    std::uint32_t address;
    std::uint64_t cycle;
};

TEST(WritePhaseMeter, SumsEachRowFromFirstArrivalToLastAnswer) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        WritePhaseFigures expected;
    };
    const Case cases[] = {
        // Stop and wait, two cycles an exchange: a row of 3 blocks spans 6 cycles.
        {"one row",
         {{true, kRowA, 10},
          {false, kRowA, 11},
          {true, kRowA + 4096, 12},
          {false, kRowA, 13},
          {true, kRowA + 8192, 14},
          {false, kRowA, 15}},
         {.blocks = 3, .rows = 1, .cycles = 6, .micros = 6 * kPeriod}},
        // What lies between the rows (an erase, a read) is not counted.
        {"two rows",
         {{true, kRowA, 10}, {false, kRowA, 11}, {true, kRowB, 100}, {false, kRowB, 102}},
         {.blocks = 2, .rows = 2, .cycles = 2 + 3, .micros = 5 * kPeriod}},
        // A row read back and written again ends with its last answer.
        {"a row come back to",
         {{true, kRowA, 10},
          {false, kRowA, 11},
          {true, kRowB, 20},
          {false, kRowB, 21},
          {true, kRowA, 30},
          {false, kRowA, 31}},
         {.blocks = 3, .rows = 2, .cycles = 22 + 2, .micros = 24 * kPeriod}},
        // Outside every written row, or an answer with no block before it.
        {"nothing to count",
         {{true, kUnwritten, 10}, {false, kUnwritten, 11}, {false, kRowA, 12}},
         {}},
        // A block that was never answered counts as a block, its row not.
        {"unanswered", {{true, kRowA, 10}}, {.blocks = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWritePhaseMeter meter;
        for (const Event& e : c.events) {
            if (e.arrival) {
                meter.BlockArrived(e.address, Cycle(e.cycle));
            } else {
                meter.BlockAnswered(e.address, Cycle(e.cycle));
            }
        }
        const WritePhaseFigures got = meter.Take();
        EXPECT_EQ(got.blocks, c.expected.blocks);
        EXPECT_EQ(got.rows, c.expected.rows);
        EXPECT_EQ(got.cycles, c.expected.cycles);
        EXPECT_EQ(got.micros, c.expected.micros);
        const WritePhaseFigures again = meter.Take();
        EXPECT_EQ(again.blocks, 0u) << "Take starts afresh";
        EXPECT_EQ(again.rows, 0u);
    }
}

TEST(WritePhaseMeter, TextGivesTotalsAndPerBlock) {
    EXPECT_EQ(WritePhaseText({.blocks = 4, .rows = 2, .cycles = 8, .micros = 21336}),
              "4 blocks in 2 rows: 21.3 ms, 8 cycles; a block 5.334 ms, 2.000 cycles");
}

}  // namespace
}  // namespace ferd::sim
