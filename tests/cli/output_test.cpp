// What ferdupdate prints from the engine's values: JSON lines, the live terminal line, plain lines
// and the trace.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "cli/cli_view.h"
#include "cli/json_reporter.h"
#include "cli/plain_reporter.h"
#include "cli/terminal_reporter.h"
#include "cli/terminal_width.h"
#include "cli/trace_writer.h"
#include "platform/waitable.h"
#include "tests/cli/text_lines.h"

namespace ferd::cli {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Time = std::chrono::steady_clock::time_point;

UpdateOutcome Failed(Cause cause, Phase phase, int row = 0) {
    return UpdateOutcome::Failed({.phase = phase, .cause = cause, .row = row});
}

using test::Lines;

std::vector<Json> ParseLines(const std::string& text) {
    std::vector<Json> objects;
    for (const std::string& line : Lines(text)) {
        objects.push_back(Json::parse(line));  // throws, and fails the test, on a bad line
    }
    return objects;
}

// A short update as the engine reports it: two write rows of 8192 and 12288 bytes in 4096-byte
// blocks, one retry, 50 ms between reports; the waits told beside them (only a live line shows
// them).
void PlayShortUpdate(IProgressReporter& reporter, Time& now) {
    constexpr std::uint64_t kOverall = 8192 + 12288;
    std::uint64_t overall = 0;
    const auto report = [&](const UpdateEvent& event) {
        now += 50ms;
        reporter.Event(event);
    };
    report(PhaseEvent{Phase::Identify, 0, 12});
    reporter.Event(WaitEvent{Phase::Identify, 0, 30s});
    report(DeviceEvent{{0x6E, 0x00, 0x00, 0x0B}, true});
    report(PhaseEvent{Phase::Begin, 0, 12});
    report(PhaseEvent{Phase::BootStamp, 0, 12});
    report(BootEvent{true, {1, 2, 3, 4}});
    report(PhaseEvent{Phase::Erase, 1, 12});
    for (const auto& [row, total] : {std::pair{2, 8192u}, std::pair{4, 12288u}}) {
        report(PhaseEvent{Phase::Write, row, 12});
        for (std::uint32_t bytes = 4096; bytes <= total; bytes += 4096) {
            if (row == 4 && bytes == 8192) {
                report(RetryEvent{Phase::Write, row, 2, 32, RetryEvent::Reason::DeviceError, 5});
            }
            overall += 4096;
            reporter.Event(WaitEvent{Phase::Write, row, 35100ms});
            report(ProgressEvent{row, bytes, total, overall, kOverall});
        }
    }
    report(PhaseEvent{Phase::Finish, 0, 12});
}

TEST(JsonReporter, EveryEventKindAsOneParsedObjectPerLine) {
    std::ostringstream out;
    Time now{};
    CJsonReporter reporter(out, [&] { return now; });
    PlayShortUpdate(reporter, now);
    reporter.Warning("a \"quoted\"\nword");
    reporter.Outcome(ReportOutcome(UpdateOutcome::Completed()));

    const auto lines = Lines(out.str());
    const auto objects = ParseLines(out.str());
    ASSERT_EQ(objects.size(), 17u) << out.str();  // 15 events, the warning, the outcome
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_TRUE(objects[i]["t"].is_number());
        ASSERT_TRUE(objects[i]["event"].is_string());
        EXPECT_EQ(lines[i].rfind(R"({"t":)", 0), 0u);
        // Three decimals, always.
        const auto comma = lines[i].find(',');
        EXPECT_EQ(lines[i].substr(comma - 4, 1), ".");
    }
    EXPECT_EQ(lines[0].substr(0, 10), R"({"t":0.050)");
    EXPECT_EQ(objects[0], Json::parse(R"({"t":0.05,"event":"phase","phase":"identify","row":0,
                                         "rows":12})"));
    EXPECT_EQ(objects[1], Json::parse(R"({"t":0.1,"event":"device","code":"6E00000B",
                                         "accepted":true})"));
    EXPECT_EQ(objects[4], Json::parse(R"({"t":0.25,"event":"boot","rewrite":true})"));
    EXPECT_EQ(objects[5], Json::parse(R"({"t":0.3,"event":"phase","phase":"erase","row":1,
                                         "rows":12})"));
    EXPECT_EQ(objects[7], Json::parse(R"({"t":0.4,"event":"progress","row":2,"bytes":4096,
                                         "total":8192,"overall_bytes":4096,
                                         "overall_total":20480})"));
    EXPECT_EQ(objects[11], Json::parse(R"({"t":0.6,"event":"retry","phase":"write","row":4,
                                          "attempt":2,"max":32,"reason":"device-error",
                                          "status":5})"));
    EXPECT_EQ(objects[14]["event"], "phase");
    EXPECT_EQ(objects[14]["phase"], "finish");
    EXPECT_EQ(objects[15], Json::parse(R"({"t":0.75,"event":"warning",
                                          "text":"a \"quoted\"\nword"})"));
    EXPECT_EQ(objects[16]["event"], "outcome");
    for (const Json& object : objects) {
        if (object["event"] == "phase" || object["event"] == "progress") {
            for (const char* key : {"row", "rows", "bytes", "total", "overall_bytes"}) {
                EXPECT_TRUE(!object.contains(key) || object[key].is_number_integer()) << object;
            }
        }
        for (const char* windowOnly :
             {"unlock", "execute", "status", "range", "position", "step"}) {
            EXPECT_NE(object["event"], windowOnly);
        }
    }
}

TEST(JsonReporter, ProgressAtMostTenASecondButTheLastOfARowAndPhasesAlways) {
    std::ostringstream out;
    Time now{};
    CJsonReporter reporter(out, [&] { return now; });
    constexpr std::uint32_t kTotal = 300 * 4096;
    reporter.Event(PhaseEvent{Phase::Write, 2, 12});
    for (std::uint32_t bytes = 4096; bytes <= kTotal; bytes += 4096) {
        now += 7ms;  // 300 blocks in 2.1 s
        reporter.Event(ProgressEvent{2, bytes, kTotal, bytes, kTotal * 2});
    }
    now += 1ms;
    reporter.Event(PhaseEvent{Phase::Erase, 3, 12});

    const auto objects = ParseLines(out.str());
    ASSERT_GE(objects.size(), 3u);
    EXPECT_EQ(objects.front()["event"], "phase");
    EXPECT_EQ(objects.back()["event"], "phase");
    const Json& last = objects[objects.size() - 2];
    EXPECT_EQ(last["bytes"], kTotal) << "the row's last progress goes out";
    std::vector<double> times;
    for (const Json& object : objects) {
        if (object["event"] == "progress") {
            times.push_back(object["t"].get<double>());
        }
    }
    // 2.1 s of progress: one line per 100 ms or so, plus the row's last.
    EXPECT_GE(times.size(), 20u);
    EXPECT_LE(times.size(), 23u);
    for (std::size_t i = 1; i + 1 < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 0.0995) << "line " << i;
    }
}

TEST(JsonReporter, OutcomeLineIsLastAndNamesTheFailure) {
    struct Case {
        UpdateOutcome outcome;
        const char* result;
        int exit;
        const char* text;
        const char* error;  // nullptr: no error line, no error name
    };
    const Case cases[] = {
        {UpdateOutcome::Completed(), "completed", 0, "Version update completed.", nullptr},
        {UpdateOutcome::Aborted(), "aborted", 130, "Update aborted.", nullptr},
        {Failed(Cause::TimedOut, Phase::Identify), "failed", 4, "Time out error(1)",
         "timeout-identity"},
        {Failed(Cause::DeviceError, Phase::Erase, 5), "failed", 6, "Transfer error occurred.",
         "erase-refused"},
        {Failed(Cause::Disconnected, Phase::Write), "failed", 7,
         "The MIDI device was disconnected.", "disconnected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        Time now{};
        CJsonReporter reporter(out, [&] { return now; });
        reporter.Event(PhaseEvent{Phase::Identify, 0, 12});
        now += 1234ms;
        reporter.Outcome(ReportOutcome(c.outcome));
        const auto objects = ParseLines(out.str());
        ASSERT_EQ(objects.size(), c.error != nullptr ? 3u : 2u);
        const Json& outcome = objects.back();
        EXPECT_EQ(outcome["event"], "outcome");
        EXPECT_EQ(outcome["t"], 1.234);
        EXPECT_EQ(outcome["result"], c.result);
        EXPECT_EQ(outcome["exit"], c.exit);
        EXPECT_EQ(outcome["text"], c.text);
        if (c.error != nullptr) {
            EXPECT_EQ(outcome["error"], c.error);
            Json error = objects[1];
            EXPECT_FALSE(error["hint"].get<std::string>().empty());
            error.erase("hint");
            EXPECT_EQ(error, Json::parse(std::string(R"({"t":1.234,"event":"error","error":")") +
                                         c.error + R"(","text":")" + c.text + "\"}"));
        } else {
            EXPECT_FALSE(outcome.contains("error"));
        }
    }
}

// Every line the terminal reporter drew, without the carriage returns and erase sequences.
std::vector<std::string> DrawnLines(const std::string& output) {
    std::vector<std::string> lines;
    std::string text = output;
    for (std::size_t at; (at = text.find("\x1b[K")) != std::string::npos;) {
        text.erase(at, 3);
    }
    std::string current;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!current.empty()) {
                lines.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

TEST(TerminalReporter, NeverWiderThanTheTerminal) {
    for (const int columns : {40, 80, 200}) {
        SCOPED_TRACE(columns);
        std::ostringstream out;
        std::ostringstream err;
        Time now{};
        CTerminalReporter reporter(
            out, err, [&] { return columns; }, [&] { return now; });
        PlayShortUpdate(reporter, now);
        const auto lines = DrawnLines(out.str());
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
        }
    }
}

TEST(TerminalReporter, LineShowsTheStepAndTheWholeUpdate) {
    std::ostringstream out;
    std::ostringstream err;
    Time now{};
    int columns = 80;
    CTerminalReporter reporter(
        out, err, [&] { return columns; }, [&] { return now; });
    reporter.Event(PhaseEvent{Phase::Erase, 1, 12});
    EXPECT_EQ(reporter.Line(80), "[1/12] erasing");
    reporter.Event(PhaseEvent{Phase::Write, 2, 12});
    now += 2s;
    // 1 MiB of 4 MiB in 2 s: 512 KiB/s, 6 s left.
    reporter.Event(ProgressEvent{2, 1 << 20, 2 << 20, 1 << 20, 4 << 20});
    EXPECT_EQ(reporter.Line(80),
              "[2/12] writing 50% | all 25% [###.........] 1.00/4.00 MiB 512.0 KiB/s 0:06 left");
    EXPECT_EQ(reporter.Line(200),
              "[2/12] writing 50% | all 25% [#######.......................] 1.00/4.00 MiB "
              "512.0 KiB/s 0:06 left");
    // Narrower: the bar, the rate, then the bytes give way; step, percent and time left stay.
    EXPECT_EQ(reporter.Line(60), "[2/12] writing 50% | all 25% 1.00/4.00 MiB 0:06 left");
    EXPECT_EQ(reporter.Line(40), "[2/12] writing 50% | all 25% 0:06 left");
    EXPECT_EQ(reporter.Line(20), "[2/12] writing 50%");
    EXPECT_EQ(reporter.Line(10), "[2/12]");
    EXPECT_EQ(reporter.Line(5), "[2/1");
    reporter.Event(RetryEvent{Phase::Write, 2, 3, 32, RetryEvent::Reason::TimedOut, 0});
    EXPECT_EQ(reporter.Line(40), "[2/12] writing 50% retry 3/32 | all 25%");

    // A resized terminal: the next redraw reads the new width.
    columns = 30;
    reporter.Event(PhaseEvent{Phase::Erase, 3, 12});
    const auto lines = DrawnLines(out.str());
    EXPECT_EQ(lines.back(), "[3/12] erasing | all 25%");

    reporter.Outcome(ReportOutcome(Failed(Cause::TimedOut, Phase::Erase, 3)));
    EXPECT_EQ(err.str(),
              "Error: Time out error(3)\nThe device's flash is incomplete. Do not power it off; "
              "run the update again.\n");
    EXPECT_EQ(out.str().back(), '\n') << "the live line is ended before the outcome";
}

// What a terminal shows after output: a carriage return goes back to the line's start, ESC [ K
// erases to its end, a newline starts the next line; other characters overwrite. Both of the
// reporter's streams write to the one terminal, as they do on a console.
std::vector<std::string> Screen(const std::string& output) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        std::string& line = lines.back();
        if (output.compare(i, 3, "\x1b[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else if (output[i] == '\r') {
            column = 0;
        } else if (output[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (column < line.size()) {
                line[column] = output[i];
            } else {
                line += output[i];
            }
            ++column;
        }
    }
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// The lines a pipe gets (the device found, the boot decision, a warning) come on a terminal too,
// each on a line of its own above the live line, which is drawn again below it.
TEST(TerminalReporter, LinesOfTheirOwnGoAboveTheLiveLine) {
    struct Case {
        const char* name;
        std::function<void(CTerminalReporter&, CCliView&)> tell;
        const char* line;
    };
    const Case cases[] = {
        {"device",
         [](auto& r, auto&) {
             r.Event(DeviceEvent{{0x6E, 0, 0, 0}, true});
         },
         "Device 6E 00 00 00 found."},
        {"wrong device",
         [](auto& r, auto&) {
             r.Event(DeviceEvent{{0x12, 0x34, 0, 0}, false});
         },
         "Device 12 34 00 00 is not one this tool updates."},
        {"boot rewritten",
         [](auto& r, auto&) {
             r.Event(BootEvent{true, {}});
         },
         "The boot region will be rewritten."},
        {"boot kept",
         [](auto& r, auto&) {
             r.Event(BootEvent{false, {}});
         },
         "The boot region is current and is kept: 143360 bytes fewer to write."},
        {"reporter warning", [](auto& r, auto&) { r.Warning("The MIDI ports did not close."); },
         "Warning: The MIDI ports did not close."},
        // The session's warnings reach the terminal through the view; a port name in them is
        // shown escaped, and one that says "Warning:" is not prefixed twice.
        {"session warning", [](auto&, auto& v) { v.Warn("Another program (x\x1b[2J:out) came."); },
         "Warning: Another program (x\\x1B[2J:out) came."},
        {"sleep warning", [](auto&, auto& v) { v.Warn("Warning: sleep is not held off."); },
         "Warning: sleep is not held off."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream terminal;
        Time now{};
        CTerminalReporter reporter(
            terminal, terminal, [] { return 80; }, [&] { return now; });
        CCliView view(reporter, terminal, false);
        reporter.Event(PhaseEvent{Phase::Erase, 4, 12});
        reporter.Event(PhaseEvent{Phase::Write, 5, 12});
        reporter.Event(ProgressEvent{5, 1024, 4096, 1024, 8192});
        c.tell(reporter, view);
        EXPECT_EQ(
            Screen(terminal.str()),
            (std::vector<std::string>{
                c.line, "[5/12] writing 25% | all 12% [###...........................] 1/8 KiB"}))
            << terminal.str();
    }
}

// A wait shows how long it has lasted and its limit, once it has lasted a second; the line is
// drawn again each second while nothing else happens, and the next event ends the wait.
TEST(TerminalReporter, AWaitShowsItsSecondsOfItsLimit) {
    struct Case {
        std::vector<UpdateEvent> before;  // then the wait, then the time passes
        WaitEvent wait;
        std::chrono::milliseconds after;
        const char* line;
    };
    const Case cases[] = {
        {{PhaseEvent{Phase::Identify, 0, 12}},
         {Phase::Identify, 0, 30s},
         4500ms,
         "[0/12] identifying 4 s / 30 s"},
        {{PhaseEvent{Phase::Identify, 0, 12}},
         {Phase::Identify, 0, 30s},
         999ms,
         "[0/12] identifying"},
        {{PhaseEvent{Phase::Begin, 0, 12}},
         {Phase::Begin, 0, 30s},
         45s,
         "[0/12] beginning 30 s / 30 s"},
        {{PhaseEvent{Phase::Erase, 7, 12}},
         {Phase::Erase, 7, 60s},
         25s,
         "[7/12] erasing 25 s / 60 s"},
        {{PhaseEvent{Phase::Write, 3, 12}, ProgressEvent{3, 2048, 4096, 2048, 4096}},
         {Phase::Write, 3, 35100ms},
         3s,
         "[3/12] writing 50% 3 s / 35 s | all 50%"},
        {{PhaseEvent{Phase::Verify, 3, 12}},
         {Phase::Verify, 3, 10s},
         2s,
         "[3/12] verifying 2 s / 10 s"},
        {{PhaseEvent{Phase::Finish, 0, 12}},
         {Phase::Finish, 0, 30s},
         12s,
         "[0/12] finishing 12 s / 30 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::ostringstream out;
        std::ostringstream err;
        Time now{};
        CTerminalReporter reporter(
            out, err, [] { return 40; }, [&] { return now; });
        for (const UpdateEvent& event : c.before) {
            reporter.Event(event);
        }
        reporter.Event(c.wait);
        now += c.after;
        reporter.Tick();
        EXPECT_EQ(DrawnLines(out.str()).back(), c.line);
    }
}

bool Readable(NativeWaitable waitable) {
    const std::array<NativeWaitable, 1> one{waitable};
    return WaitAny(one, std::chrono::milliseconds(0)).status == WaitAnyStatus::Ready;
}

// The main thread sleeps until the next second of a wait, never in a busy loop, and stops at the
// wait's limit, at the next event and at the outcome. A wait that begins while it sleeps with no
// time-out wakes it, and only then.
TEST(TerminalReporter, TicksOncePerSecondOfAWaitAndStopAtItsEnd) {
    std::ostringstream out;
    std::ostringstream err;
    Time now{};
    CTerminalReporter reporter(
        out, err, [] { return 60; }, [&] { return now; });
    // As ferdupdate's main thread does: sleep until the next tick, then redraw; false when there
    // is none to wait for.
    int ticks = 0;
    const auto sleepAndTick = [&] {
        const auto due = reporter.TickIn();
        if (!due) {
            return false;
        }
        EXPECT_GT(*due, 0ms);
        EXPECT_LE(*due, 1000ms);
        now += *due;
        reporter.Tick();
        ++ticks;
        return true;
    };
    EXPECT_FALSE(reporter.TickIn()) << "no wait, no tick";
    ASSERT_NE(reporter.TickWaitable(), kNoWaitable);
    reporter.Event(PhaseEvent{Phase::Identify, 0, 12});
    now += 10ms;
    EXPECT_FALSE(Readable(reporter.TickWaitable()));
    reporter.Event(WaitEvent{Phase::Identify, 0, 30s});
    EXPECT_TRUE(Readable(reporter.TickWaitable())) << "the wait wakes the main thread";
    now += 250ms;
    while (ticks < 3) {
        ASSERT_TRUE(sleepAndTick());
        EXPECT_FALSE(Readable(reporter.TickWaitable())) << "asking again clears the wake-up";
    }
    EXPECT_EQ(DrawnLines(out.str()).back(), "[0/12] identifying 3 s / 30 s");
    now += 10ms;
    reporter.Event(RetryEvent{Phase::Identify, 0, 2, 10, RetryEvent::Reason::TimedOut, 0});
    EXPECT_EQ(DrawnLines(out.str()).back(), "[0/12] identifying retry 2/10 3 s / 30 s")
        << "a resend goes on within the wait";
    while (sleepAndTick()) {
        ASSERT_LE(ticks, 60) << "ticking past the limit";
    }
    EXPECT_EQ(ticks, 30) << "one a second up to the limit";
    EXPECT_EQ(DrawnLines(out.str()).back(), "[0/12] identifying retry 2/10 30 s / 30 s");

    // The answer ends the wait. Waits that begin while a tick is due need no wake-up (one for
    // each block would wake the main thread for nothing).
    reporter.Event(WaitEvent{Phase::Begin, 0, 30s});
    EXPECT_TRUE(reporter.TickIn());
    reporter.Event(WaitEvent{Phase::Begin, 0, 30s});
    EXPECT_FALSE(Readable(reporter.TickWaitable()));
    reporter.Event(DeviceEvent{{0x6E, 0, 0, 0}, true});
    EXPECT_FALSE(reporter.TickIn());

    // The outcome ends the ticks, also in the middle of a wait.
    reporter.Event(PhaseEvent{Phase::Finish, 0, 12});
    reporter.Event(WaitEvent{Phase::Finish, 0, 30s});
    now += 5s;
    reporter.Outcome(ReportOutcome(UpdateOutcome::Aborted()));
    EXPECT_FALSE(reporter.TickIn());
    const std::string told = out.str();
    reporter.Tick();
    now += 5s;
    reporter.Tick();
    EXPECT_EQ(out.str(), told) << "nothing is drawn after the outcome";
}

TEST(TerminalReporter, OnlyATerminalThatCanRedrawALineGetsTheLiveLine) {
    struct Case {
        bool isTerminal;
        std::optional<std::string_view> term;
        std::optional<int> width;
        bool live;
    };
    const Case cases[] = {
        {true, "xterm-256color", 120, true},
        {false, "xterm", 120, false},
        {true, "dumb", 80, false},
        {true, std::nullopt, 80, false},
        {true, "", 80, false},
        {true, "xterm", std::nullopt, false},
        {true, "xterm", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TakesLiveLine(c.isTerminal, c.term, c.width), c.live)
            << c.isTerminal << " " << c.term.value_or("(unset)") << " " << c.width.value_or(-1);
    }
}

TEST(TerminalReporter, WidthOfAPipeIsTheDefault) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(TerminalWidth(fds[1]), 80);
    close(fds[0]);
    close(fds[1]);
}

TEST(PlainReporter, LinesPerStepPerImageAndTheOutcome) {
    std::ostringstream out;
    std::ostringstream err;
    Time now{};
    CPlainReporter reporter(out, err);
    PlayShortUpdate(reporter, now);
    reporter.Outcome(ReportOutcome(UpdateOutcome::Completed()));
    EXPECT_EQ(out.str(),
              "Step 0/12\n"
              "  Device 6E 00 00 0B found.\n"
              "  The boot region will be rewritten.\n"
              "Step 1/12\n"
              "  Erasing Flash memory.\n"
              "Step 2/12\n"
              "  Data transmit  0 / 8192\n"
              "  8192 bytes written (8192 of 20480)\n"
              "Step 4/12\n"
              "  Data transmit  0 / 12288\n"
              "  Retry 2 of 32: the device answered with error 5\n"
              "  12288 bytes written (20480 of 20480)\n"
              "Version update completed.\n");
    EXPECT_EQ(err.str(), "");

    // Quiet: the warnings and the outcome only.
    std::ostringstream quietOut;
    std::ostringstream quietErr;
    CPlainReporter quiet(
        quietOut, quietErr, [&] { return now; }, true);
    quiet.Summary(RunSummary{});
    PlayShortUpdate(quiet, now);
    quiet.Warning("sleep is not held off.");
    quiet.Outcome(ReportOutcome(UpdateOutcome::Completed()));
    EXPECT_EQ(quietOut.str(), "Version update completed.\n");
    EXPECT_EQ(quietErr.str(), "Warning: sleep is not held off.\n");

    std::ostringstream failedOut;
    std::ostringstream failedErr;
    CPlainReporter failed(failedOut, failedErr);
    failed.Outcome(ReportOutcome(Failed(Cause::DeviceError, Phase::Write)));
    // The system's text, then what to do next: after the first erase, never power off.
    EXPECT_EQ(failedErr.str(),
              "Error: Transfer error occurred.\nThe device's flash is incomplete. Do not power it "
              "off; run the update again.\n");
}

}  // namespace
}  // namespace ferd::cli
