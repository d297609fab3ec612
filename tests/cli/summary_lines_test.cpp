// The summary before an update names each port, and says when a device is reached by another
// path than the one chosen (RawMIDI busy, the sequencer taken instead).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>

#include "cli/json_reporter.h"
#include "cli/plain_reporter.h"
#include "cli/report_lines.h"

namespace ferd::cli {
namespace {

RunSummary Summary(std::string inRoute, std::string outRoute,
                   std::optional<bool> checked = std::nullopt) {
    return {.inPort = "USB Audio Device",
            .inAddress = "hw:1,0,0",
            .outPort = "USB Audio Device",
            .outAddress = "hw:1,0,0",
            .inRoute = std::move(inRoute),
            .outRoute = std::move(outRoute),
            .firmware = "built-in",
            .stamp = "0x0129",
            .digest = "0123456789abcdef",
            .checked = checked,
            .bytes = 100,
            .blocks = 1};
}

constexpr const char* kRoute = "through the ALSA sequencer: RawMIDI is held by another program";

TEST(SummaryLines, SayTheRouteOnlyWhereThereIsOne) {
    std::ostringstream plain;
    WriteSummaryLines(plain, Summary("", ""));
    // The line break straight after the address is what proves that no route was added.
    EXPECT_NE(plain.str().find("MIDI IN:  \"USB Audio Device\" (hw:1,0,0)\n"), std::string::npos)
        << plain.str();

    std::ostringstream routed;
    WriteSummaryLines(routed, Summary(kRoute, ""));
    // With a route, a comma and the route's text come between the address and the line break; the
    // OUT line, whose route is empty, must stay as it was.
    EXPECT_NE(routed.str().find(std::string("MIDI IN:  \"USB Audio Device\" (hw:1,0,0), ") +
                                kRoute + "\n"),
              std::string::npos)
        << routed.str();
    EXPECT_NE(routed.str().find("MIDI OUT: \"USB Audio Device\" (hw:1,0,0)\n"), std::string::npos)
        << routed.str();

    std::ostringstream json;
    CJsonReporter reporter(json);
    reporter.Summary(Summary("", kRoute));
    // parse throws if more than one JSON value was written, so this also requires the summary to
    // be a single object.
    const auto line = nlohmann::json::parse(json.str());
    // An empty route leaves the key out altogether rather than giving an empty string.
    EXPECT_FALSE(line["in"].contains("route"));
    EXPECT_EQ(line["out"]["route"], kRoute);
}

// The firmware and the plan come before any port is looked at, and the ports once they are
// open: each line once, as the whole summary words it; quiet shows none of them.
TEST(SummaryLines, TheFirmwareComesFirstAndEachLineOnce) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "plain");
        std::ostringstream out;
        std::ostringstream err;
        CPlainReporter reporter(out, err, std::chrono::steady_clock::now, quiet);
        RunSummary firmwareOnly = Summary("", "");
        firmwareOnly.inPort = firmwareOnly.outPort = {};
        reporter.FirmwareSummary(firmwareOnly);
        const std::string beforePorts = out.str();
        reporter.Summary(Summary("", kRoute));

        std::ostringstream whole;
        WriteSummaryLines(whole, Summary("", kRoute));
        std::ostringstream ports;
        WritePortLines(ports, Summary("", kRoute));
        std::ostringstream firmware;
        WriteFirmwareLines(firmware, Summary("", kRoute));
        EXPECT_EQ(whole.str(), ports.str() + firmware.str()) << "the same lines";
        EXPECT_EQ(beforePorts, quiet ? "" : firmware.str());
        EXPECT_EQ(out.str(), quiet ? "" : firmware.str() + ports.str());
    }
}

// The plan's size says what a current boot region leaves out, so that the progress's smaller total
// is no surprise; the boot line says it again when it is so.
TEST(SummaryLines, ThePlanSaysWhatAKeptBootRegionLeavesOut) {
    std::ostringstream plain;
    WriteSummaryLines(plain, Summary("", ""));
    EXPECT_NE(plain.str().find("Plan: 100 bytes in 1 blocks, 12 steps (143360 fewer when the "
                               "device's boot region is current)\n"),
              std::string::npos)
        << plain.str();
    EXPECT_EQ(BootLine({.rewrite = false, .deviceStamp = {}}),
              "The boot region is current and is kept: 143360 bytes fewer to write.");
}

// JSON says whether a folder's images were checked against its SHA256SUMS; built-in ones have no
// such member.
TEST(SummaryLines, JsonSaysWhetherAFoldersImagesWereChecked) {
    for (const std::optional<bool> checked :
         {std::optional<bool>(), std::optional(true), std::optional(false)}) {
        std::ostringstream json;
        CJsonReporter reporter(json);
        reporter.Summary(Summary("", "", checked));
        const auto line = nlohmann::json::parse(json.str());
        EXPECT_EQ(line.contains("checked"), checked.has_value()) << line;
        if (checked) {
            EXPECT_EQ(line["checked"], *checked);
        }
    }
}

}  // namespace
}  // namespace ferd::cli
