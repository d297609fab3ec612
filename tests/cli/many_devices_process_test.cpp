// ferdupdate --all and --device as processes against several ferd-devsim devices on one JACK
// server: each device updated side by side with its own outcome, and the exit status of the
// first that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/cli/child_process.h"
#include "tests/cli/devsim_child.h"
#include "tests/cli/json_lines.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CChildProcess;
using test::CDevsimChild;
using test::JsonLines;
using Json = nlohmann::json;

#define START_DEVSIM(var, name, ...)                                             \
    CDevsimChild var(name, __VA_ARGS__);                                         \
    if (!var.WaitReady()) {                                                      \
        GTEST_SKIP() << "ferd-devsim did not start: is a JACK server running?\n" \
                     << var.Process().Errors();                                  \
    }

// The "devices" line at the end, by device name: each device's row.
std::map<std::string, Json> DeviceRows(const std::vector<Json>& objects) {
    std::map<std::string, Json> rows;
    if (objects.empty() || objects.back()["event"] != "devices") {
        ADD_FAILURE() << "the last line is not the table of devices";
        return rows;
    }
    for (const Json& row : objects.back()["devices"]) {
        rows[row["device"]["name"].get<std::string>()] = row;
    }
    return rows;
}

// Every line before the table names its device, and each device ends with its own outcome.
void ExpectEveryLineNamesItsDevice(const std::vector<Json>& objects, std::size_t devices) {
    std::map<std::string, int> outcomes;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        ASSERT_TRUE(objects[i].contains("device")) << objects[i];
        if (objects[i]["event"] == "outcome") {
            ++outcomes[objects[i]["device"]["name"].get<std::string>()];
        }
    }
    EXPECT_EQ(outcomes.size(), devices);
    for (const auto& [name, count] : outcomes) {
        EXPECT_EQ(count, 1) << name;
    }
}

// Copies found by their numbers, a failing device that holds up no other, and a port that no
// preferred name carries left alone.
TEST(ManyDevicesProcess, AllUpdatesEveryPreferredDeviceSideBySideAndTheFirstFailureIsTheStatus) {
    START_DEVSIM(first, "USB Audio Device", {});
    START_DEVSIM(refusing, "USB Audio Device (2)", {"--block-errors", "300-2000"});
    START_DEVSIM(third, "VARO Lyre Series (3)", {});
    START_DEVSIM(stranger, "FerdTest Not Preferred", {});
    CChildProcess updater(FERDUPDATE_PATH, {"--all", "--allow-placeholder-firmware", "--json"});
    EXPECT_EQ(updater.Wait(120s), 6) << "the refused blocks' status\n" << updater.Errors();

    const std::vector<Json> objects = JsonLines(updater.Output());
    ExpectEveryLineNamesItsDevice(objects, 3);
    const auto rows = DeviceRows(objects);
    ASSERT_EQ(rows.size(), 3u) << updater.Output();
    EXPECT_EQ(rows.at("USB Audio Device")["result"], "completed");
    EXPECT_EQ(rows.at("USB Audio Device (2)")["result"], "failed");
    EXPECT_EQ(rows.at("USB Audio Device (2)")["exit"], 6);
    EXPECT_EQ(rows.at("VARO Lyre Series (3)")["result"], "completed");
    // The refusing device used up its retries; the others did not wait for it.
    EXPECT_LT(rows.at("USB Audio Device")["seconds"].get<double>(),
              rows.at("USB Audio Device (2)")["seconds"].get<double>() + 30.0);
    EXPECT_NE(updater.Errors().find("USB Audio Device (2): Error: Transfer error occurred."),
              std::string::npos)
        << updater.Errors();

    for (CDevsimChild* device : {&first, &third}) {
        EXPECT_EQ(device->Process().Wait(10s), 0) << device->Name() << " holds the plan\n"
                                                  << device->Process().Output();
    }
    // Still waiting for an update that ends well: told to end, it says its flash is not the plan.
    refusing.Process().Signal(SIGTERM);
    EXPECT_EQ(refusing.Process().Wait(10s), 2) << refusing.Process().Output();
    stranger.Process().Signal(SIGTERM);
    (void)stranger.Process().Wait(10s);
    EXPECT_NE(stranger.Process().Output().find("identity requests: 0"), std::string::npos)
        << "nothing reached a device that no preferred name chose\n"
        << stranger.Process().Output();
}

// Devices named one by one; one that another updater holds is skipped, not failed, and one that
// is unplugged mid-write is told as its own disconnect while the other completes.
TEST(ManyDevicesProcess, DevicesGivenByNameASkippedOneAndAnUnpluggedOne) {
    START_DEVSIM(held, "FerdTest Held", {"--initial-flash", "old"});
    START_DEVSIM(free, "FerdTest Free", {});
    START_DEVSIM(leaving, "FerdTest Leaving", {});
    CChildProcess holder(FERDUPDATE_PATH, {"--in", held.Name(), "--out", held.Name(),
                                           "--allow-placeholder-firmware", "--json"});
    for (int i = 0; i < 3000 && holder.Output().find(R"("event":"progress")") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(10ms);
    }
    CChildProcess updater(FERDUPDATE_PATH,
                          {"--device", held.Name(), "--device", free.Name() + "," + free.Name(),
                           "--device", leaving.Name(), "--allow-placeholder-firmware"});
    for (int i = 0; i < 3000 &&
                    updater.Output().find("FerdTest Leaving:   Data transmit") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(10ms);
    }
    leaving.Process().Signal(SIGTERM);
    EXPECT_EQ(updater.Wait(120s), 7) << updater.Output() << updater.Errors();
    const std::string out = updater.Output();
    EXPECT_NE(out.find("FerdTest Held: skipped, another updater holds it"), std::string::npos)
        << out;
    EXPECT_NE(out.find("FerdTest Free: Version update completed."), std::string::npos) << out;
    EXPECT_NE(updater.Errors().find("FerdTest Leaving: Error: The MIDI device was disconnected."),
              std::string::npos)
        << updater.Errors();
    // The table, in the order the devices were given.
    const auto table = out.find("Device ");
    ASSERT_NE(table, std::string::npos) << out;
    const std::string rows = out.substr(table);
    EXPECT_LT(rows.find("FerdTest Held "), rows.find("FerdTest Free "));
    EXPECT_LT(rows.find("FerdTest Free "), rows.find("FerdTest Leaving "));
    EXPECT_NE(rows.find("skipped (held by another updater)"), std::string::npos) << rows;
    EXPECT_NE(rows.find("failed: disconnected, flash incomplete"), std::string::npos) << rows;

    EXPECT_EQ(holder.Wait(120s), 0) << holder.Errors();
    EXPECT_EQ(held.Process().Wait(10s), 0) << held.Process().Output();
    EXPECT_NE(held.Process().Output().find("identity requests: 1, begins: 1, finishes: 1"),
              std::string::npos)
        << "the skipped device saw only its own updater\n"
        << held.Process().Output();
    EXPECT_EQ(free.Process().Wait(10s), 0) << free.Process().Output();
}

}  // namespace
}  // namespace ferd

namespace ferd {
namespace {

// A stop signal ends every update as one, and each device says that its flash is incomplete.
TEST(ManyDevicesProcess, AStopSignalEndsEveryUpdateAndEachSaysItsFlashIsIncomplete) {
    START_DEVSIM(first, "FerdTest Stopped A", {});
    START_DEVSIM(second, "FerdTest Stopped B", {});
    CChildProcess updater(FERDUPDATE_PATH, {"--device", first.Name(), "--device", second.Name(),
                                            "--allow-placeholder-firmware", "--json"});
    for (int i = 0; i < 3000 && updater.Output().find(R"("event":"progress")") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(10ms);
    }
    updater.Signal(SIGHUP);
    EXPECT_EQ(updater.Wait(20s), 130) << updater.Errors();
    const auto rows = DeviceRows(JsonLines(updater.Output()));
    ASSERT_EQ(rows.size(), 2u) << updater.Output();
    for (const auto& [name, row] : rows) {
        EXPECT_EQ(row["result"], "aborted") << name;
        EXPECT_EQ(row["flash"], "incomplete") << name;
    }
    for (const std::string& name : {first.Name(), second.Name()}) {
        EXPECT_NE(updater.Errors().find(name + ": Update aborted."), std::string::npos)
            << updater.Errors();
    }
    for (CDevsimChild* device : {&first, &second}) {
        device->Process().Signal(SIGTERM);
        EXPECT_EQ(device->Process().Wait(10s), 2) << "no finish reached " << device->Name();
    }
}

}  // namespace
}  // namespace ferd

namespace ferd {
namespace {

// Devices that cannot be chosen are refused before anything is sent, each with what to do.
TEST(ManyDevicesProcess, DevicesThatCannotBeChosenAreRefusedBeforeAnythingIsSent) {
    START_DEVSIM(device, "FerdTest Chosen Once", {});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {"a device given twice",
         {"--device", device.Name(), "--device", device.Name()},
         "names a port that an earlier --device names already; give each device once."},
        {"a port that is not there",
         {"--device", device.Name(), "--device", "FerdTest Nowhere"},
         "No MIDI IN port is named, addressed or numbered \"FerdTest Nowhere\"."},
        {"--all without a preferred name", {"--all"}, "No device found: no MIDI input and output"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.emplace_back("--allow-placeholder-firmware");
        CChildProcess updater(FERDUPDATE_PATH, args);
        EXPECT_EQ(updater.Wait(30s), 3) << c.name << "\n" << updater.Errors();
        EXPECT_NE(updater.Errors().find(c.error), std::string::npos) << c.name << "\n"
                                                                     << updater.Errors();
    }
    device.Process().Signal(SIGTERM);
    (void)device.Process().Wait(10s);
    EXPECT_NE(device.Process().Output().find("identity requests: 0"), std::string::npos)
        << device.Process().Output();
}

}  // namespace
}  // namespace ferd
