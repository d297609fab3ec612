// What ferdupdate prints when it updates several devices at once: whole lines from each device,
// JSON lines that name their device, the board of live lines, and the table and exit status at
// the end.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/device_board.h"
#include "cli/device_results.h"
#include "cli/json_reporter.h"
#include "cli/labelled_lines.h"
#include "tests/cli/text_lines.h"

namespace ferd::cli {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Time = std::chrono::steady_clock::time_point;

using test::Lines;

// Two threads write through streams of their own into one sink. How the two interleave is left
// open; the test checks that each line is whole and that the numbers under each label run upwards
// without a gap.
TEST(LabelledLines, LinesOfTwoWritersNeverMixAndEachKeepsItsOrder) {
    std::ostringstream target;
    CLineSink sink(target);
    constexpr int kLines = 300;
    const auto write = [&sink](const std::string& label) {
        CLabelledStream stream(sink, label);
        for (int i = 0; i < kLines; ++i) {
            stream << "line " << i << " of " << label << std::endl;  // written in pieces
        }
        stream << "no newline";  // goes out when the stream ends
    };
    std::thread a(write, "A");
    std::thread b(write, "B");
    // Both joins must come before target is read: the streams are locals of the threads, so only
    // then have they ended and put out their unfinished last lines.
    a.join();
    b.join();
    // The number expected next from A and from B. Once it reaches kLines, only the text without a
    // newline may still come from that writer.
    int next[2] = {0, 0};
    for (const std::string& line : Lines(target.str())) {
        // A line that does not start with "A: " is taken for B's, and the assertion below then
        // stops the test if it carries neither label.
        const int who = line.starts_with("A: ") ? 0 : 1;
        const std::string label = who == 0 ? "A" : "B";
        ASSERT_TRUE(line.starts_with(label + ": ")) << line;
        if (next[who] == kLines) {
            EXPECT_EQ(line, label + ": no newline");
        } else {
            EXPECT_EQ(line, label + ": line " + std::to_string(next[who]) + " of " + label);
        }
        ++next[who];
    }
    EXPECT_EQ(next[0], kLines + 1);
    EXPECT_EQ(next[1], kLines + 1);
}

// The same three reports are made without a device and with one: "device" has to be missing from
// all the lines in the first pass and present in all of them in the second.
TEST(JsonReporter, EveryLineNamesItsDeviceWhenGivenOne) {
    for (const bool tagged : {false, true}) {
        std::ostringstream out;
        Time now{};
        std::optional<DeviceTag> device;
        if (tagged) {
            device = DeviceTag{.name = "USB Audio Device (2)", .backend = "jack", .address = "x:y"};
        }
        CJsonReporter reporter(
            out, [&] { return now; }, device);
        reporter.Event(PhaseEvent{Phase::Identify, 0, 12});
        reporter.Warning("late");
        reporter.Outcome(ReportOutcome(UpdateOutcome::Completed()));
        for (const std::string& line : Lines(out.str())) {
            const Json json = Json::parse(line);
            ASSERT_EQ(json.contains("device"), tagged) << line;
            if (tagged) {
                EXPECT_EQ(json["device"]["name"], "USB Audio Device (2)");
                EXPECT_EQ(json["device"]["backend"], "jack");
                EXPECT_EQ(json["device"]["address"], "x:y");
                // "device" right after "event", before the event's own members.
                EXPECT_LT(line.find("\"event\""), line.find("\"device\"")) << line;
            }
        }
    }
}

TEST(DeviceBoard, ALineEachLabelledAndOneForTheWhole) {
    std::ostringstream out;
    std::ostringstream err;
    Time now{};
    CDeviceBoard board(
        out, err, [] { return 80; }, [&] { return now; });
    IProgressReporter& first = board.Add("USB Audio Device");
    IProgressReporter& second = board.Add("USB Audio Device (2)");
    first.Event(PhaseEvent{Phase::Write, 2, 12});
    // Half of 8192 bytes. The second device has reported no sizes, so the line for the whole reads
    // 50% as well.
    first.Event(ProgressEvent{2, 4096, 8192, 4096, 8192});
    second.Event(PhaseEvent{Phase::Identify, 0, 12});
    const std::vector<std::string> lines = board.Lines(80);
    ASSERT_EQ(lines.size(), 3u);
    // The labels padded to the longest, so that the lines line up.
    EXPECT_TRUE(lines[0].starts_with("USB Audio Device     [2/12] writing 50%")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("USB Audio Device (2) [0/12] identifying")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("all 2 devices 50%")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(", 0 ended")) << lines[2];
    // A line must stay short of the full width: one that wrapped would take two rows, and the
    // cursor movement of the next drawing, which counts lines, would stop too low.
    for (const std::string& line : lines) {
        EXPECT_LT(line.size(), 80u);
    }
    // The same state on a narrow terminal. The second device's line alone needs 39 columns in
    // full, so it has to be shortened to fit.
    for (const std::string& line : board.Lines(30)) {
        EXPECT_LT(line.size(), 30u) << line;
    }
}

TEST(DeviceBoard, LinesOfTheirOwnGoAboveTheBlockLabelledAndTheBlockIsDrawnAgainInPlace) {
    std::ostringstream out;
    std::ostringstream err;
    Time now{};
    CDeviceBoard board(
        out, err, [] { return 80; }, [&] { return now; });
    IProgressReporter& first = board.Add("A");
    (void)board.Add("B");
    ASSERT_EQ(board.DrawIn(), std::nullopt);  // nothing changed yet
    first.Event(PhaseEvent{Phase::Identify, 0, 12});
    // With a change waiting and nothing drawn before, the drawing is due at once.
    ASSERT_EQ(board.DrawIn(), 0ms);
    board.Draw();
    // Kept for its length, which separates the first drawing from what is written after it.
    const std::string firstDraw = out.str();
    EXPECT_EQ(firstDraw.find("\x1b[2A"), std::string::npos);  // nothing above to go back to
    first.Warning("the device answers late");
    first.Outcome(ReportOutcome(UpdateOutcome::Completed()));
    // No Draw is called after the warning and the outcome, so by the time End returns both lines
    // and the last state of the block have to be out.
    board.End();
    // The block is two devices and the whole. The cursor is left on the third row, without a
    // newline after it, so two rows up is its first.
    const std::string second = out.str().substr(firstDraw.size());
    // Back over the three lines drawn, cleared, the lines above, the block again.
    EXPECT_TRUE(second.starts_with("\r\x1b[2A\x1b[J")) << second;
    EXPECT_NE(second.find("A: Version update completed.\n"), std::string::npos) << second;
    // The warning goes to the error stream and the outcome line above to the output stream, both
    // with the device's label.
    EXPECT_NE(err.str().find("A: Warning: the device answers late"), std::string::npos)
        << err.str();
    EXPECT_NE(second.find(", 1 ended"), std::string::npos);
    // The closing newline puts the cursor below the block, so that whatever is printed next does
    // not run into its last line.
    EXPECT_TRUE(second.ends_with("\n"));
}

// A device that fails before it writes still counts with its plan: the whole never reads 100%
// while a device has not written.
TEST(DeviceBoard, TheWholeCountsADeviceThatNeverWroteWithItsPlan) {
    std::ostringstream out;
    std::ostringstream err;
    Time now{};
    CDeviceBoard board(
        out, err, [] { return 80; }, [&] { return now; });
    IProgressReporter& failing = board.Add("A");
    IProgressReporter& writing = board.Add("B");
    RunSummary summary;
    // Each device plans 8192 bytes, so the whole is 16384. Only B writes its share, and 8192 of
    // 16384 is the 50% expected below.
    summary.bytes = 8192;
    failing.Summary(summary);
    writing.Summary(summary);
    writing.Event(PhaseEvent{Phase::Write, 3, 12});
    writing.Event(ProgressEvent{3, 8192, 8192, 8192, 8192});
    writing.Outcome(ReportOutcome(UpdateOutcome::Completed()));
    // A ends in the identify phase without a single progress event, so its plan is known from the
    // summary alone.
    failing.Outcome(ReportOutcome(
        UpdateOutcome::Failed({.phase = Phase::Identify, .cause = Cause::TimedOut, .row = 0})));
    const std::vector<std::string> lines = board.Lines(80);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("all 2 devices 50%")) << lines[2];
    // Both outcomes count as ended, the failure too, though the percentage stays at half.
    EXPECT_TRUE(lines[2].ends_with(", 2 ended")) << lines[2];
    EXPECT_NE(lines[0].find("failed: timeout-identity"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("completed"), std::string::npos) << lines[1];
}

// The cases fix the rule: the first failed row gives the status, skipped rows are passed over, and
// a table in which nothing was updated, empty or all skipped, gives PortNotOpened.
TEST(DeviceResults, ExitStatusIsTheFirstFailureInTableOrder) {
    const auto updated = [](ExitCode code) {
        OutcomeReport report;
        report.exit = code;
        report.result = code == ExitCode::Completed ? UpdateOutcome::Result::Completed
                                                    : UpdateOutcome::Result::Failed;
        return DeviceResult{.device = {}, .outcome = report, .seconds = 1, .retries = 0};
    };
    // A result without an outcome stands for a device that was skipped.
    const DeviceResult skipped{.device = {}, .outcome = std::nullopt, .seconds = 0, .retries = 0};
    struct Case {
        const char* name;
        std::vector<DeviceResult> results;
        ExitCode expected;
    };
    const Case cases[] = {
        {"all completed",
         {updated(ExitCode::Completed), updated(ExitCode::Completed)},
         ExitCode::Completed},
        {"the first failure in the table wins",
         {updated(ExitCode::Completed), updated(ExitCode::Disconnected),
          updated(ExitCode::TimeOut)},
         ExitCode::Disconnected},
        {"a skipped device is no failure",
         {skipped, updated(ExitCode::Completed)},
         ExitCode::Completed},
        {"nothing updated at all", {skipped, skipped}, ExitCode::PortNotOpened},
        {"no device", {}, ExitCode::PortNotOpened},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExitForDevices(c.results), c.expected) << c.name;
    }
}

// One row of each kind, completed, failed and skipped, goes through both the text table and the
// JSON form.
TEST(DeviceResults, TableAndJsonNameEveryDevice) {
    // Built ahead of the rows because its exit and error are compared with the JSON at the end.
    OutcomeReport failed = ReportOutcome(
        UpdateOutcome::Failed({.phase = Phase::Write, .cause = Cause::Disconnected, .row = 3}));
    // Set by hand here; it is what adds ", flash incomplete" to the row of the table.
    failed.flashIncomplete = true;
    const std::vector<DeviceResult> results = {
        {.device = {.name = "USB Audio Device", .backend = "jack", .address = "a"},
         .outcome = ReportOutcome(UpdateOutcome::Completed()),
         .seconds = 10.4,
         .retries = 2},
        {.device = {.name = "USB Audio Device (2)", .backend = "jack", .address = "b"},
         .outcome = failed,
         .seconds = 3.0,
         .retries = 0},
        {.device = {.name = "USB Audio Device (3)", .backend = "jack", .address = "c"},
         .outcome = std::nullopt,
         .seconds = 0,
         .retries = 0},
    };
    std::ostringstream table;
    WriteDeviceTable(table, results);
    const std::vector<std::string> lines = Lines(table.str());
    // A heading and three rows; the heading's text is not checked.
    ASSERT_EQ(lines.size(), 4u);
    // The longest name has 20 characters and two spaces follow it, so this name of 16 is followed
    // by six. After the result come the seconds, the retries and the bytes.
    EXPECT_EQ(lines[1], "USB Audio Device      completed | 10.4 s | 2 | 0 bytes");
    EXPECT_TRUE(lines[2].starts_with("USB Audio Device (2)  failed: ")) << lines[2];
    EXPECT_NE(lines[2].find(", flash incomplete | 3.0 s"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "USB Audio Device (3)  skipped (held by another updater)");

    std::ostringstream json;
    WriteDeviceTableJson(json, 12.5, results);
    const Json summary = Json::parse(json.str());
    EXPECT_EQ(summary["event"], "devices");
    // The status of the whole run is that of the second row, the only failure; the skipped row
    // after it changes nothing.
    EXPECT_EQ(summary["exit"], static_cast<int>(failed.exit));
    ASSERT_EQ(summary["devices"].size(), 3u);
    EXPECT_EQ(summary["devices"][0]["result"], "completed");
    EXPECT_EQ(summary["devices"][1]["device"]["name"], "USB Audio Device (2)");
    EXPECT_EQ(summary["devices"][1]["error"], failed.error);
    // The missing outcome is written as a result of its own, so a reader of the JSON can tell a
    // skipped device from a failed one.
    EXPECT_EQ(summary["devices"][2]["result"], "skipped");
}

}  // namespace
}  // namespace ferd::cli
