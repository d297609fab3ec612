// What ferdupdate prints: JSON lines, the live terminal line, plain lines and the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/json_reporter.h"
#include "cli/json_text.h"
#include "cli/plain_reporter.h"
#include "cli/terminal_reporter.h"
#include "cli/trace_writer.h"

namespace ferd::cli {
namespace {

using namespace std::chrono_literals;

// Plays a short update's display operations into a reporter.
void PlayShortUpdate(IProgressReporter& reporter) {
    reporter.Step("0/12");
    reporter.Step("1/12");
    reporter.Range(0, 10);
    reporter.Position(1);
    reporter.Status("Erasing Flash memory.");
    reporter.Position(10);
    reporter.Step("3/12");
    reporter.Range(0, 8192);
    reporter.Status("Data transmit  0 / 8192 ");
    reporter.Position(4096);
    reporter.Status("Data transmit  4096 / 8192 ");
    reporter.Position(8192);
}

TEST(JsonText, Escapes) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
    EXPECT_EQ(JsonString("USB \xE3\x82\xAA"), "\"USB \xE3\x82\xAA\"");
}

TEST(JsonReporter, OneObjectPerLineEndingWithTheOutcome) {
    std::ostringstream out;
    CJsonReporter reporter(out);
    PlayShortUpdate(reporter);
    reporter.Error(ErrorId::TimeOutError2);
    reporter.Unlock();
    reporter.Outcome(ExitCode::TimeOut, "Time out error(2)");
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], R"({"event":"step","text":"0/12"})");
    EXPECT_EQ(lines[2], R"({"event":"range","lower":0,"upper":10})");
    EXPECT_EQ(lines[3], R"({"event":"position","value":1})");
    EXPECT_EQ(lines[12], R"x({"event":"error","id":103,"text":"Time out error(2)"})x");
    EXPECT_EQ(lines[13], R"({"event":"unlock"})");
    EXPECT_EQ(lines[14],
              R"x({"event":"outcome","completed":false,"exit":4,"text":"Time out error(2)"})x");
}

TEST(TerminalReporter, LiveLineShowsStepActivityBytesBarRateAndTimeLeft) {
    std::ostringstream out;
    std::ostringstream err;
    auto now = std::chrono::steady_clock::time_point{};
    CTerminalReporter reporter(out, err, [&] { return now; });
    reporter.Step("9/12");
    reporter.Range(0, 8192);
    reporter.Status("Data transmit  0 / 8192 ");
    now += 1s;
    reporter.Position(4096);
    EXPECT_EQ(reporter.Line(),
              "[9/12] writing [############............] 4096/8192 B 4.0 KiB/s, 0:01 left");
    reporter.Step("10/12");
    reporter.Range(0, 10);
    reporter.Status("Erasing Flash memory.");
    reporter.Position(1);
    EXPECT_EQ(reporter.Line(), "[10/12] erasing [##......................]");
    reporter.Error(ErrorId::TimeOutError3);
    EXPECT_EQ(err.str(), "Error: Time out error(3)\n");
    EXPECT_NE(out.str().find("\r[9/12]"), std::string::npos) << "redrawn in place";
}

TEST(PlainReporter, LinesPerStepPerImageAndPerError) {
    std::ostringstream out;
    std::ostringstream err;
    CPlainReporter reporter(out, err);
    PlayShortUpdate(reporter);
    reporter.Error(ErrorId::TransferError);
    EXPECT_EQ(
        out.str(),
        "Step 0/12\nStep 1/12\n  Erasing Flash memory.\nStep 3/12\n  Data transmit  0 / 8192 \n"
        "  8192 bytes written\n");
    EXPECT_EQ(err.str(), "Error: Transfer error occurred.\n");
}

TEST(TraceWriter, BothDirectionsInHex) {
    const auto path = std::filesystem::temp_directory_path() / "ferd_trace_test.txt";
    {
        CTraceWriter trace(path.string());
        ASSERT_TRUE(trace.IsOpen());
        const std::uint8_t out[] = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
        const std::uint8_t in[] = {0xF0, 0x52, 0x00, 0x6E, 0x00, 0x0B, 0xF7};
        trace.Sent(out, true);
        trace.Received(in);
        trace.Sent(out, false);
    }
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line.substr(line.find(' ', line.find_first_not_of(' '))));
    }
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " OUT 6 F0 7E 00 06 01 F7");
    EXPECT_EQ(lines[1], " IN  7 F0 52 00 6E 00 0B F7");
    EXPECT_EQ(lines[2], " OUT 6 F0 7E 00 06 01 F7 (send failed)");
    EXPECT_FALSE(CTraceWriter("/nonexistent-dir/trace.txt").IsOpen());
}

}  // namespace
}  // namespace ferd::cli
