// The whole update's progress: what it counts from the engine's reports, its rate and time left
// on times given by hand, and its texts.
#include "session/update_progress.h"

#include <gtest/gtest.h>

namespace ferd {
namespace {

using namespace std::chrono_literals;
using TimePoint = CUpdateProgress::TimePoint;

const TimePoint kStart{100s};

ProgressEvent Progress(std::uint64_t overall, std::uint64_t total) {
    return {.row = 3, .bytes = 0, .total = 0, .overallBytes = overall, .overallTotal = total};
}

TEST(UpdateProgressTest, CountsTheWholeUpdateFromTheFirstWriteRow) {
    CUpdateProgress progress;
    progress.Note(PhaseEvent{Phase::Erase, 1, 12}, kStart - 10s);
    EXPECT_EQ(progress.Total(), 0u);
    EXPECT_EQ(progress.Rate(kStart), std::nullopt);

    // The erases before the first write row do not slow the rate down.
    progress.Note(PhaseEvent{Phase::Write, 3, 12}, kStart);
    progress.Note(Progress(0, 8 * 1024 * 1024), kStart);
    EXPECT_EQ(progress.SecondsLeft(kStart + 1s), std::nullopt);  // no byte yet

    progress.Note(Progress(2 * 1024 * 1024, 8 * 1024 * 1024), kStart + 10s);
    EXPECT_EQ(progress.Bytes(), 2u * 1024 * 1024);
    EXPECT_EQ(progress.Total(), 8u * 1024 * 1024);
    ASSERT_TRUE(progress.Rate(kStart + 10s));
    EXPECT_DOUBLE_EQ(*progress.Rate(kStart + 10s), 2.0 * 1024 * 1024 / 10);
    EXPECT_DOUBLE_EQ(*progress.SecondsLeft(kStart + 10s), 30.0);
    // Within the first fifth of a second a rate says nothing.
    EXPECT_EQ(progress.Rate(kStart + 100ms), std::nullopt);

    progress.Note(Progress(8 * 1024 * 1024, 8 * 1024 * 1024), kStart + 40s);
    EXPECT_EQ(progress.SecondsLeft(kStart + 40s), std::nullopt);  // every byte is in
}

TEST(UpdateProgressTest, Texts) {
    EXPECT_EQ(PercentText(0, 0), "0%");
    EXPECT_EQ(PercentText(999, 1000), "99%");  // rounded down: 100% only when all is in
    EXPECT_EQ(PercentText(1000, 1000), "100%");
    EXPECT_EQ(ProgressBytesText(2202009, 7388572), "2.10/7.05 MiB");
    EXPECT_EQ(ProgressBytesText(36864, 229376), "36/224 KiB");
    EXPECT_EQ(DurationText(0.4), "0:00");
    EXPECT_EQ(DurationText(83.5), "1:24");
    EXPECT_EQ(DurationText(3600), "60:00");
}

}  // namespace
}  // namespace ferd
