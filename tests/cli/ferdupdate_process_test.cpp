// ferdupdate run as a process against ferd-devsim over JACK, as a script would use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/cli/child_process.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CChildProcess;

using Json = nlohmann::json;

// Every line of --json output, parsed; a line that is not JSON fails the test.
std::vector<Json> JsonLines(const std::string& text) {
    std::vector<Json> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const Json object = Json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line;
        EXPECT_TRUE(object.is_object() && object.contains("t") && object.contains("event")) << line;
        objects.push_back(object);
    }
    return objects;
}

// A ferd-devsim under a name of the test's own, so that tests running side by side on one JACK
// server never meet.
class CDevsim {
public:
    CDevsim(const std::string& name, std::vector<std::string> flags) : m_Name(name) {
        flags.insert(flags.begin(), {"--name", name, "--once"});
        m_pProcess = std::make_unique<CChildProcess>(FERD_DEVSIM_PATH, flags);
    }
    // False when it did not come up (no JACK server).
    bool WaitReady() {
        for (int i = 0; i < 500 && m_pProcess->Running(); ++i) {
            if (m_pProcess->Output().find("ready") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    CChildProcess& Process() { return *m_pProcess; }
    const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
    std::unique_ptr<CChildProcess> m_pProcess;
};

struct Outcome {
    int exit;
    std::string out;
    std::string err;
};

// ferdupdate's arguments for an update of the device (the built-in images may be placeholders).
std::vector<std::string> UpdateArgs(const CDevsim& device, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--in", device.Name(), "--out", device.Name(),
                                     "--allow-placeholder-firmware"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

Outcome Update(const CDevsim& device, std::vector<std::string> extra = {}) {
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, std::move(extra)));
    const int exit = updater.Wait(120s);
    return {exit, updater.Output(), updater.Errors()};
}

// Waits until the updater writes blocks (its ports open, its device held); false when it never
// got that far.
bool WaitUntilWriting(CChildProcess& updater) {
    for (int i = 0; i < 3000 && updater.Running(); ++i) {
        if (updater.Output().find(R"("event":"progress")") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#define START_DEVSIM(var, name, ...)                                             \
    CDevsim var(name, __VA_ARGS__);                                              \
    if (!var.WaitReady()) {                                                      \
        GTEST_SKIP() << "ferd-devsim did not start: is a JACK server running?\n" \
                     << var.Process().Errors();                                  \
    }

TEST(FerdupdateProcess, UpdatesTheSimulatorAndTheFlashIsVerified) {
    START_DEVSIM(device, "FerdTest Success", {"--initial-flash", "old"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 0) << run.err;
    const auto objects = JsonLines(run.out);
    ASSERT_FALSE(objects.empty());
    Json last = objects.back();
    last.erase("t");
    EXPECT_EQ(last, Json::parse(R"({"event":"outcome","result":"completed","exit":0,
                                    "text":"Version update completed."})"));
    int lastRow = 0;
    bool rowDone = false;
    for (const Json& object : objects) {
        if (object["event"] == "phase") {
            EXPECT_TRUE(object["row"].is_number_integer() && object["rows"] == 12) << object;
            lastRow = object["row"].get<int>() > 0 ? object["row"].get<int>() : lastRow;
        }
        if (object["event"] == "progress") {
            for (const char* key : {"row", "bytes", "total", "overall_bytes", "overall_total"}) {
                EXPECT_TRUE(object[key].is_number_integer()) << object;
            }
            rowDone = object["overall_bytes"] == object["overall_total"];
        }
    }
    EXPECT_EQ(lastRow, 12);
    EXPECT_TRUE(rowDone) << "the last progress line counts every byte of the plan";
    EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                             << device.Process().Output();
}

// The last two lines of a failed --json run: the error, then the outcome.
void ExpectFailedOutcome(const std::vector<Json>& objects, int exit, const std::string& text,
                         const std::string& error) {
    ASSERT_GE(objects.size(), 2u);
    const Json& last = objects.back();
    EXPECT_EQ(last["event"], "outcome");
    EXPECT_EQ(last["result"], "failed");
    EXPECT_EQ(last["exit"], exit);
    EXPECT_EQ(last["text"], text);
    EXPECT_EQ(last["error"], error);
    const Json& before = objects[objects.size() - 2];
    EXPECT_EQ(before["event"], "error");
    EXPECT_EQ(before["error"], error);
    EXPECT_EQ(before["text"], text);
}

TEST(FerdupdateProcess, FailuresGiveTheirTextAndExitStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        int exit;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"FerdTest NotInUpdateMode",
         {"--not-in-update-mode"},
         5,
         "Please set the Version update mode.",
         "not-update-mode"},
        {"FerdTest IllegalDevice",
         {"--device-code", "12345678"},
         5,
         "Illegal device connected.",
         "illegal-device"},
        {"FerdTest EraseErrors",
         {"--erase-errors", "7"},
         6,
         "Transfer error occurred.",
         "erase-refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            START_DEVSIM(device, c.name, c.flags);
            const Outcome run = Update(device);
            EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
            EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("Version update completed."), std::string::npos);
        }
        START_DEVSIM(device, std::string(c.name) + " JSON", c.flags);
        const Outcome run = Update(device, {"--json"});
        EXPECT_EQ(run.exit, c.exit);
        ExpectFailedOutcome(JsonLines(run.out), c.exit, c.text, c.error);
    }
}

TEST(FerdupdateProcess, NoAnswerIsATimeOut) {
    // The identity wait is the shortest built-in limit: 30 s of real time.
    START_DEVSIM(device, "FerdTest Silent", {"--drop-replies", "1"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 4);
    EXPECT_NE(run.err.find("Time out error(1)"), std::string::npos) << run.err;
    ExpectFailedOutcome(JsonLines(run.out), 4, "Time out error(1)", "timeout-identity");
}

TEST(FerdupdateProcess, ABlockThatNeverGetsAnAnswerIsATimeOut) {
    // Replies 1-5: identity, begin, boot-stamp read, the first two erases; then the first block's
    // 32 sends go unanswered, a second each.
    START_DEVSIM(device, "FerdTest Silent Block", {"--drop-replies", "6-100"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 4);
    const auto objects = JsonLines(run.out);
    ExpectFailedOutcome(objects, 4, "Time out error(2)", "timeout-block");
    const auto retries = std::count_if(objects.begin(), objects.end(), [](const Json& object) {
        return object["event"] == "retry" && object["reason"] == "timeout" && object["max"] == 32;
    });
    EXPECT_EQ(retries, 31) << "sends 2 to 32 of the block";
}

TEST(FerdupdateProcess, CtrlCInTheMiddleAbortsPromptly) {
    START_DEVSIM(device, "FerdTest Interrupted", {});
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
    ASSERT_TRUE(WaitUntilWriting(updater)) << updater.Errors();
    updater.Signal(SIGINT);
    EXPECT_EQ(updater.Wait(10s), 130);  // how fast: bench/ctrl_c_latency.sh
    const Json last = JsonLines(updater.Output()).back();
    EXPECT_EQ(last["event"], "outcome");
    EXPECT_EQ(last["result"], "aborted");
    EXPECT_EQ(last["exit"], 130);
    EXPECT_EQ(last["text"], "Update aborted.");
    EXPECT_FALSE(last.contains("error"));
    // The device saw no finish: its update stays unfinished.
    device.Process().Signal(SIGTERM);
    EXPECT_EQ(device.Process().Wait(10s), 2);
}

TEST(FerdupdateProcess, ASecondUpdaterOnTheSameDeviceIsRefusedBeforeItSendsAnything) {
    START_DEVSIM(device, "FerdTest Twins", {"--initial-flash", "old"});
    CChildProcess first(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
    ASSERT_TRUE(WaitUntilWriting(first)) << first.Errors();

    const std::string inUse =
        "The MIDI device " + device.Name() + ":in is in use by another updater (process ";
    {
        const auto start = std::chrono::steady_clock::now();
        CChildProcess second(FERDUPDATE_PATH, UpdateArgs(device));
        EXPECT_EQ(second.Wait(20s), 3);
        std::cout << "the second updater was refused after " << SecondsSince(start) << " s\n";
        EXPECT_EQ(second.Errors().rfind(inUse, 0), 0u) << second.Errors();
        EXPECT_EQ(second.Output(), "");
    }
    CChildProcess secondJson(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
    EXPECT_EQ(secondJson.Wait(20s), 3);
    const auto objects = JsonLines(secondJson.Output());
    ASSERT_EQ(objects.size(), 2u) << secondJson.Output();
    EXPECT_EQ(objects.back()["error"], "device-in-use");
    EXPECT_EQ(objects.back()["text"].get<std::string>().rfind(inUse, 0), 0u);

    EXPECT_EQ(first.Wait(120s), 0) << first.Errors();
    EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                             << device.Process().Output();
    // Everything the device received was the first updater's: one identity request, one update.
    EXPECT_NE(device.Process().Output().find("identity requests: 1, begins: 1, finishes: 1"),
              std::string::npos)
        << device.Process().Output();
}

TEST(FerdupdateProcess, ADeviceThatVanishesMidWriteIsToldAsADisconnectAtOnce) {
    START_DEVSIM(device, "FerdTest Vanishing", {});
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
    ASSERT_TRUE(WaitUntilWriting(updater)) << updater.Errors();

    const auto start = std::chrono::steady_clock::now();
    device.Process().Signal(SIGTERM);
    // A guard against a hang only: a missed disconnect would end in a block's time-out (32 s).
    const int exit = updater.Wait(20s);
    std::cout << "the disconnect was told " << SecondsSince(start)
              << " s after the device was told to end\n";
    EXPECT_EQ(exit, 7) << updater.Errors();
    EXPECT_NE(updater.Errors().find("The MIDI device was disconnected."), std::string::npos)
        << updater.Errors();
    ExpectFailedOutcome(JsonLines(updater.Output()), 7, "The MIDI device was disconnected.",
                        "disconnected");
    EXPECT_EQ(device.Process().Wait(10s), 2) << "the device saw no finish";
}

TEST(FerdupdateProcess, PortErrorsAreClearMessages) {
    CChildProcess updater(FERDUPDATE_PATH,
                          {"--in", "No Such Port", "--out", "99", "--allow-placeholder-firmware"});
    EXPECT_EQ(updater.Wait(20s), 3);
    EXPECT_NE(updater.Errors().find("No MIDI OUT port is named, addressed or numbered \"99\""),
              std::string::npos)
        << updater.Errors();
    CChildProcess usage(FERDUPDATE_PATH, {"--no-such-flag"});
    EXPECT_EQ(usage.Wait(20s), 2);
}

}  // namespace
}  // namespace ferd
