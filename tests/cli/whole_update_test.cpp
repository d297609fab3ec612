// ferdupdate's update from end to end inside the process, on both systems (under Wine on
// Windows): RunUpdate on the real clock against the device simulator on loopback ports, its JSON
// output parsed line by line. A run that ends "completed" must have left the simulator's flash
// exactly as the plan prescribes.
#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/early_signal_exit.h"
#include "cli/stop_signals.h"
#include "cli/update_command.h"
#include "tests/support/simulated_device.h"

namespace ferd::cli {
namespace {

constexpr const char* kDeviceName = "VARO Lyre Series";

struct UpdateRun {
    ExitCode exit = ExitCode::Failed;
    std::vector<nlohmann::json> lines;  // every line of standard output, parsed
    std::string err;
};

// --json --in <the device> --out <out>, with the build's placeholder images when allowed.
Options JsonOptions(const char* out, bool allowPlaceholderFirmware) {
    Options options;
    options.json = true;
    options.allowPlaceholderFirmware = allowPlaceholderFirmware;
    options.in = kDeviceName;
    options.out = out;
    return options;
}

UpdateRun RunAgainst(test::CSimulatedDevice& device, Options options) {
    // The update locks its device in the user's lock folder, where these tests run side by side
    // (one process each): a server name of this run's own keeps their loopback devices apart.
    device.Services()->SetServerName("whole-update-" + std::to_string(std::random_device{}()));
    const CStopSignals stops;
    CEarlySignalExit early(stops);
    std::ostringstream out;
    std::ostringstream err;
    UpdateRun run;
    run.exit = RunUpdate(options, device.Services(), stops, early, out, err);
    run.err = err.str();
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        // A line that is not JSON fails the test here, with the line in the message.
        run.lines.push_back(nlohmann::json::parse(line));
    }
    return run;
}

TEST(WholeUpdate, CompletesWithTheFlashAsPlannedAndTheOutcomeLastAsJson) {
    test::CSimulatedDevice device;
    const UpdateRun run = RunAgainst(device, JsonOptions(kDeviceName, true));
    EXPECT_EQ(run.exit, ExitCode::Completed) << run.err;
    ASSERT_FALSE(run.lines.empty());
    const nlohmann::json& outcome = run.lines.back();
    EXPECT_EQ(outcome.value("event", ""), "outcome");
    EXPECT_EQ(outcome.value("result", ""), "completed");
    EXPECT_EQ(outcome.value("exit", -1), 0);
    EXPECT_FALSE(outcome.contains("flash")) << "a completed update leaves no incomplete flash";
    EXPECT_EQ(run.lines.front().value("event", ""), "summary");
    EXPECT_TRUE(device.With([](const sim::CDeviceSimulator& sim) {
        return sim.FlashMatchesPlan();
    })) << "the simulator's flash holds exactly what the plan prescribes";
}

// Refused before anything is sent: the outcome says why, and the device is never written.
TEST(WholeUpdate, RefusesBeforeSendingAndSaysWhyAsJson) {
    struct Case {
        const char* what;
        const char* out;  // the --out port
        bool allowPlaceholderFirmware;
        ExitCode exit;
    };
    const Case cases[] = {
        {"a port that is not there", "No Such Port", true, ExitCode::PortNotOpened},
        {"placeholder images not allowed", kDeviceName, false, ExitCode::Usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::CSimulatedDevice device;
        const UpdateRun run = RunAgainst(device, JsonOptions(c.out, c.allowPlaceholderFirmware));
        EXPECT_EQ(run.exit, c.exit) << run.err;
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back().value("event", ""), "outcome");
        EXPECT_EQ(run.lines.back().value("exit", -1), static_cast<int>(c.exit));
        EXPECT_FALSE(run.err.empty()) << "the reason is told on standard error too";
        EXPECT_EQ(device.With([](const sim::CDeviceSimulator& sim) {
            return sim.Counters().messagesReceived;
        }),
                  0U)
            << "nothing reached the device";
    }
}

// A listing whose JACK connection hung leaves JACK's ports out: a port that is missing is
// refused with the server's error and what to do, one that is there is updated with a warning.
TEST(WholeUpdate, AListingThatCouldNotReachJackSaysSo) {
    struct Case {
        const char* out;
        ExitCode exit;
    };
    for (const Case& c : {Case{"FerdDevice Of JACK", ExitCode::PortNotOpened},
                          Case{kDeviceName, ExitCode::Completed}}) {
        SCOPED_TRACE(c.out);
        test::CSimulatedDevice device;
        device.Services()->SetListingFailure(MidiOpenFailure::ServerHung);
        const UpdateRun run = RunAgainst(device, JsonOptions(c.out, true));
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_NE(run.err.find("JACK server did not answer within 10 s"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(MidiOpenFailureHint(MidiOpenFailure::ServerHung)), std::string::npos)
            << "what to do\n"
            << run.err;
        ASSERT_FALSE(run.lines.empty());
        if (c.exit == ExitCode::PortNotOpened) {
            const nlohmann::json& error = run.lines[run.lines.size() - 2];
            EXPECT_EQ(error.value("error", ""), "cant-open-midi-out");
            EXPECT_NE(error.value("text", "").find("The JACK server did not answer within 10 s."),
                      std::string::npos)
                << error;
            EXPECT_NE(
                error.value("hint", "").find(MidiOpenFailureHint(MidiOpenFailure::ServerHung)),
                std::string::npos)
                << error;
        }
    }
}

}  // namespace
}  // namespace ferd::cli
