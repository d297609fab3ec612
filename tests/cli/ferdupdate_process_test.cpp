// ferdupdate run as a process against ferd-devsim over JACK, as a script would use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "firmware/firmware_set.h"
#include "firmware/image_table.h"
#include "project_version.h"
#include "tests/cli/child_process.h"
#include "tests/cli/devsim_child.h"
#include "tests/cli/json_lines.h"
#include "tests/support/firmware_folder.h"
#include "tests/support/test_patchbay.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CChildProcess;
using test::ChildOutput;

using Json = nlohmann::json;

using test::JsonLines;

using CDevsim = test::CDevsimChild;

struct Outcome {
    int exit;
    std::string out;
    std::string err;
};

// ferdupdate's arguments for an update of the device; this build's images are placeholders as a
// rule, and the tests write them knowingly.
std::vector<std::string> UpdateArgs(const CDevsim& device, std::vector<std::string> extra = {},
                                    bool allowPlaceholder = true) {
    std::vector<std::string> args = {"--in", device.Name(), "--out", device.Name()};
    if (allowPlaceholder) {
        args.emplace_back("--allow-placeholder-firmware");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

Outcome Update(const CDevsim& device, std::vector<std::string> extra = {},
               bool allowPlaceholder = true) {
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, std::move(extra), allowPlaceholder));
    const int exit = updater.Wait(120s);
    return {exit, updater.Output(), updater.Errors()};
}

// Waits until the updater writes blocks (its ports open, its device held); false when it never
// got that far.
// Until the JSON output holds that text (at most 30 s, or 60 s when given).
bool WaitUntilOutput(CChildProcess& updater, const std::string& text, int tenMs = 3000) {
    for (int i = 0; i < tenMs && updater.Running(); ++i) {
        if (updater.Output().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool WaitUntilWriting(CChildProcess& updater) {
    return WaitUntilOutput(updater, R"("event":"progress")");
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
    // Before the first message: the ports, the firmware and the plan's size.
    const Json& summary = objects.front();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["in"]["name"], device.Name());
    EXPECT_EQ(summary["out"]["name"], device.Name());
    EXPECT_EQ(summary["bytes"], 7388572);
    EXPECT_EQ(summary["blocks"], 1804);
    EXPECT_TRUE(summary["digest"].is_string() && summary["stamp"].is_string()) << summary;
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
    EXPECT_FALSE(before["hint"].get<std::string>().empty()) << before;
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
    // After the first erase the flash is incomplete, and the user is told not to power it off.
    const std::string incomplete = "The device's flash is incomplete. Do not power it off";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            START_DEVSIM(device, c.name, c.flags);
            const Outcome run = Update(device);
            EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
            EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("Version update completed."), std::string::npos);
            EXPECT_EQ(run.err.find(incomplete) != std::string::npos, c.exit == 6) << run.err;
        }
        START_DEVSIM(device, std::string(c.name) + " JSON", c.flags);
        const Outcome run = Update(device, {"--json"});
        EXPECT_EQ(run.exit, c.exit);
        ExpectFailedOutcome(JsonLines(run.out), c.exit, c.text, c.error);
    }
}

// Requests sent again after a silence, within their wait: of a phase.
int TimeOutRetries(const std::vector<Json>& objects, const std::string& phase) {
    return static_cast<int>(
        std::count_if(objects.begin(), objects.end(), [&phase](const Json& object) {
            return object["event"] == "retry" && object["phase"] == phase &&
                   object["reason"] == "timeout";
        }));
}

// The identity request is sent again after each 3 s of silence, within its wait.
int IdentityRetries(const std::vector<Json>& objects) {
    return TimeOutRetries(objects, "identify");
}

TEST(FerdupdateProcess, NoAnswerIsATimeOut) {
    // The identity wait is the shortest built-in limit: 30 s of real time.
    START_DEVSIM(device, "FerdTest Silent", {"--drop-replies", "1-1000"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 4);
    EXPECT_NE(run.err.find("Time out error(1)"), std::string::npos) << run.err;
    const auto objects = JsonLines(run.out);
    ExpectFailedOutcome(objects, 4, "Time out error(1)", "timeout-identity");
    EXPECT_EQ(IdentityRetries(objects), 9) << "sends 2 to 10";
}

TEST(FerdupdateProcess, OneLostIdentityAnswerCostsASilenceNotTheUpdate) {
    START_DEVSIM(device, "FerdTest Lost Identity", {"--drop-replies", "1"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(IdentityRetries(JsonLines(run.out)), 1);
    EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                             << device.Process().Output();
}

// Reply 3 is the boot stamp's read answer (asked again after 3 s of silence), reply 4 the first
// erase answer (after 20 s). The erase's resend makes its row doubtful, so it is read back too.
TEST(FerdupdateProcess, ALostReadOrEraseAnswerCostsASilenceNotTheUpdate) {
    struct Case {
        const char* drop;
        const char* phase;  // of the one resend
    };
    for (const Case& c : {Case{"3-3", "boot-stamp"}, Case{"4-4", "erase"}}) {
        SCOPED_TRACE(c.phase);
        START_DEVSIM(device, std::string("FerdTest Lost ") + c.drop, {"--drop-replies", c.drop});
        const Outcome run = Update(device, {"--json"});
        EXPECT_EQ(run.exit, 0) << run.err;
        const auto objects = JsonLines(run.out);
        for (const char* phase : {"identify", "boot-stamp", "erase"}) {
            EXPECT_EQ(TimeOutRetries(objects, phase), std::string(phase) == c.phase ? 1 : 0)
                << phase;
        }
        ASSERT_FALSE(objects.empty());
        EXPECT_EQ(objects.back()["result"], "completed");
        EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                                 << device.Process().Output();
    }
}

// A lost block answer is settled by the fence on its block, with nothing resent and no row read
// back; a block read back wrong once (a sound cell) is rewritten with its row, which then reads
// back right.
TEST(FerdupdateProcess, ALostAnswerCostsOneReadAndAWrongRowIsRewrittenOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        std::vector<std::string> flags;
        int rewrites;
    };
    const Case cases[] = {
        {"FerdTest Lost Answer", {"--drop-replies", "100-100"}, {}, 0},
        {"FerdTest Worn Once", {"--corrupt-once", "100-100"}, {"--verify"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_DEVSIM(device, c.name, c.faults);
        std::vector<std::string> flags = c.flags;
        flags.push_back("--json");
        const Outcome run = Update(device, flags);
        EXPECT_EQ(run.exit, 0) << run.err;
        const auto objects = JsonLines(run.out);
        ASSERT_FALSE(objects.empty());
        const Json& outcome = objects.back();
        EXPECT_EQ(outcome["result"], "completed");
        EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                                [](const Json& o) { return o["event"] == "retry"; }),
                  0);
        if (c.rewrites > 0) {
            EXPECT_EQ(outcome["verification"]["rows_rewritten"], c.rewrites) << outcome;
        } else {
            EXPECT_FALSE(outcome.contains("verification")) << "no row read back: " << outcome;
        }
        EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                                 << device.Process().Output();
    }
}

// One ok reply from the device's side that answers nothing, around block 300: the fences find
// it, so an unanswered finish is a time-out, never "completed".
TEST(FerdupdateProcess, AStrayAnswerNeverEndsInCompleted) {
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        int exit;
    };
    const std::vector<std::string> stray = {"--unsolicited-after", "300-300", "--unsolicited",
                                            "ok"};
    std::vector<std::string> unanswered = stray;
    unanswered.push_back("--finish-unanswered");
    const Case cases[] = {
        {"FerdTest Stray", stray, 0},
        {"FerdTest Stray Unfinished", unanswered, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_DEVSIM(device, c.name, c.faults);
        const Outcome run = Update(device, {"--json"});
        EXPECT_EQ(run.exit, c.exit) << run.err;
        const auto objects = JsonLines(run.out);
        ASSERT_FALSE(objects.empty());
        if (c.exit == 0) {
            EXPECT_EQ(objects.back()["result"], "completed");
            EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                                     << device.Process().Output();
        } else {
            ExpectFailedOutcome(objects, 4, "Transfer error occurred.", "timeout-finish");
        }
    }
}

TEST(FerdupdateProcess, ABlockThatNeverGetsAnAnswerIsATimeOut) {
    // Replies 1-7: identity, begin, boot-stamp read, the first two erases and their rows' fences;
    // then the first block's 32 sends go unanswered, a second each, and so do the fences on it.
    START_DEVSIM(device, "FerdTest Silent Block", {"--drop-replies", "8-200"});
    const Outcome run = Update(device, {"--json"});
    EXPECT_EQ(run.exit, 4);
    const auto objects = JsonLines(run.out);
    ExpectFailedOutcome(objects, 4, "Time out error(2)", "timeout-block");
    const auto retries = std::count_if(objects.begin(), objects.end(), [](const Json& object) {
        return object["event"] == "retry" && object["reason"] == "timeout" && object["max"] == 32;
    });
    EXPECT_EQ(retries, 31) << "sends 2 to 32 of the block";
}

// Ctrl-C while the finish's answer is awaited: the device may have finished, so the flash is not
// said to be incomplete; running the update again makes sure.
TEST(FerdupdateProcess, AStopSignalAfterTheFinishSaysItsAnswerWasNotAwaited) {
    START_DEVSIM(device, "FerdTest Unfinished", {"--finish-unanswered"});
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
    ASSERT_TRUE(WaitUntilOutput(updater, R"("phase":"finish")", 6000)) << updater.Errors();
    updater.Signal(SIGINT);
    EXPECT_EQ(updater.Wait(10s), 130);
    const Json last = JsonLines(updater.Output()).back();
    EXPECT_EQ(last["result"], "aborted");
    EXPECT_EQ(last["flash"], "unknown");
    EXPECT_NE(last["hint"].get<std::string>().find("finish request was sent"), std::string::npos)
        << last;
    EXPECT_NE(updater.Errors().find("Run the update again to make sure"), std::string::npos)
        << updater.Errors();
}

// Ctrl-C, and a closed terminal (SIGHUP) or SIGQUIT alike: the update stops with its outcome
// told, never killed halfway without a word.
TEST(FerdupdateProcess, AStopSignalInTheMiddleAbortsPromptlyAndSaysSo) {
    for (const int stop : {SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(stop));
        START_DEVSIM(device, "FerdTest Interrupted", {});
        CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
        ASSERT_TRUE(WaitUntilWriting(updater)) << updater.Errors();
        updater.Signal(stop);
        EXPECT_EQ(updater.Wait(10s), 130);  // how fast: bench/ctrl_c_latency.sh
        const Json last = JsonLines(updater.Output()).back();
        EXPECT_EQ(last["event"], "outcome");
        EXPECT_EQ(last["result"], "aborted");
        EXPECT_EQ(last["exit"], 130);
        EXPECT_EQ(last["text"], "Update aborted.");
        EXPECT_FALSE(last.contains("error"));
        // Stopped while writing: the flash is neither the old firmware nor the new.
        EXPECT_EQ(last.value("flash", ""), "incomplete") << last;
        EXPECT_NE(updater.Errors().find("The device's flash is incomplete."), std::string::npos)
            << updater.Errors();
        // The device saw no finish: its update stays unfinished.
        device.Process().Signal(SIGTERM);
        EXPECT_EQ(device.Process().Wait(10s), 2);
    }
}

// Output that nobody reads, or whose reader has gone, neither holds up the update nor ends it
// halfway: the flash is written whole, and a stop signal still stops it at once.
TEST(FerdupdateProcess, OutputThatNobodyReadsNeverHoldsUpTheUpdate) {
    for (const ChildOutput output : {ChildOutput::UnreadPipe, ChildOutput::ClosedPipe}) {
        SCOPED_TRACE(output == ChildOutput::UnreadPipe ? "unread pipe" : "closed pipe");
        START_DEVSIM(device, "FerdTest Unread", {});
        CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}), output);
        EXPECT_EQ(updater.Wait(120s), 0) << updater.Errors();
        EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                                 << device.Process().Output();
    }
    START_DEVSIM(device, "FerdTest Unread Stop", {});
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}), ChildOutput::UnreadPipe);
    std::this_thread::sleep_for(3s);  // well past the pipe's page of output
    updater.Signal(SIGINT);
    EXPECT_EQ(updater.Wait(10s), 130) << updater.Errors();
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
        EXPECT_EQ(second.Errors().rfind("Error: " + inUse, 0), 0u) << second.Errors();
        // Only what needed no port: the firmware and the plan, told before the listing.
        EXPECT_EQ(second.Output().rfind("Firmware: ", 0), 0u) << second.Output();
        EXPECT_EQ(second.Output().find("MIDI "), std::string::npos) << second.Output();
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

// A program that talks over the device on our input (as a patchbay could connect it) while the
// device refuses blocks: its connection is cut and told, what came meanwhile is read back, and
// the update never ends "completed" over a wrong flash.
TEST(FerdupdateProcess, AStrangerOnOurInputIsCutAndToldAndTheRowsAreReadBack) {
    START_DEVSIM(device, "FerdTest Talked Over", {"--block-errors", "600-605"});
    CDevsim chatter("FerdTest Chatter", {"--chatter"});
    ASSERT_TRUE(chatter.WaitReady()) << chatter.Process().Errors();
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
    ASSERT_TRUE(WaitUntilWriting(updater)) << updater.Errors();

    const test::CTestPatchbay patchbay;
    ASSERT_TRUE(patchbay.Ok());
    // Our input is whatever the device's output feeds.
    const std::vector<std::string> ours = patchbay.ConnectionsOf(device.Name() + ":out");
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_TRUE(patchbay.Connect(chatter.Name() + ":out", ours.front()));

    EXPECT_EQ(updater.Wait(120s), 0) << updater.Errors();
    const auto objects = JsonLines(updater.Output());
    const bool told = std::any_of(objects.begin(), objects.end(), [](const Json& object) {
        return object["event"] == "warning" &&
               object["text"].get<std::string>().find("Another program (FerdTest Chatter:out)") !=
                   std::string::npos;
    });
    EXPECT_TRUE(told) << updater.Output();
    ASSERT_FALSE(objects.empty());
    EXPECT_GE(objects.back()["verification"]["rows_verified"].get<int>(), 1);
    EXPECT_TRUE(patchbay.ConnectionsOf(chatter.Name() + ":out").empty()) << "cut";
    EXPECT_EQ(device.Process().Wait(10s), 0) << "the simulator's flash holds the plan\n"
                                             << device.Process().Output();
    chatter.Process().Signal(SIGTERM);
    (void)chatter.Process().Wait(10s);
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

// The JACK server this test runs on (scripts/jack.sh starts it as "jackd -n NAME ..."); none when
// it cannot be found.
std::optional<pid_t> TestServerPid() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    if (name == nullptr) {
        return std::nullopt;
    }
    const std::string wanted = std::string("jackd\0-n\0", 9) + name + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(file)), {});
        if (cmdline.starts_with(wanted) ||
            cmdline.find(std::string("/") + wanted) != std::string::npos) {
            return static_cast<pid_t>(std::stol(pid));
        }
    }
    return std::nullopt;
}

// The MIDI service itself misbehaves: a server that stands still is told as stopped running and
// the update goes on; one that is killed is told as the server gone, not as the device unplugged.
TEST(FerdupdateProcess, AJackServerThatStallsOrDiesIsToldAsTheServers) {
    START_DEVSIM(device, "FerdTest Server Watch", {});
    const std::optional<pid_t> server = TestServerPid();
    if (!server) {
        GTEST_SKIP() << "the test's JACK server was not found";
    }
    CChildProcess updater(FERDUPDATE_PATH, UpdateArgs(device, {"--json"}));
    ASSERT_TRUE(WaitUntilWriting(updater)) << updater.Errors();

    ASSERT_EQ(::kill(*server, SIGSTOP), 0);
    const bool told = WaitUntilOutput(updater, "The JACK server has stopped running", 500);
    ASSERT_EQ(::kill(*server, SIGCONT), 0);
    EXPECT_TRUE(told) << "told within 5 s of the stop\n" << updater.Output();
    ASSERT_TRUE(updater.Running()) << "the update goes on\n" << updater.Errors();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(*server, SIGKILL), 0);
    // A guard against a hang only: the server's end is told within 2 s, as a disconnect is.
    const int exit = updater.Wait(20s);
    std::cout << "the server's end was told " << SecondsSince(start) << " s after its kill\n";
    EXPECT_EQ(exit, 7) << updater.Errors();
    EXPECT_NE(updater.Errors().find("The JACK server has stopped."), std::string::npos)
        << updater.Errors();
    EXPECT_EQ(updater.Errors().find("disconnected"), std::string::npos) << updater.Errors();
    ExpectFailedOutcome(JsonLines(updater.Output()), 7, "The JACK server has stopped.",
                        "server-gone");
}

// One port given, the other chosen by its preferred name: said as a warning, not guessed silently.
TEST(FerdupdateProcess, AnOutPortChosenByItsNameIsToldWhenOnlyInIsGiven) {
    START_DEVSIM(device, "USB Audio Device", {"--not-in-update-mode"});
    CChildProcess updater(FERDUPDATE_PATH,
                          {"--in", device.Name(), "--allow-placeholder-firmware", "--json"});
    EXPECT_EQ(updater.Wait(60s), 5) << updater.Errors();  // the device said so: nothing written
    const std::string told = "No --out was given: the MIDI OUT port is \"USB Audio Device\"";
    EXPECT_NE(updater.Errors().find(told), std::string::npos) << updater.Errors();
    const auto objects = JsonLines(updater.Output());
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [&told](const Json& object) {
        return object["event"] == "warning" &&
               object["text"].get<std::string>().rfind(told, 0) == 0;
    }));
}

// On a terminal (script(1) gives ferdupdate one): the device found and the boot decision come as
// lines of their own, and the identity wait after a lost answer counts its seconds of its limit
// while nothing else happens.
TEST(FerdupdateProcess, OnATerminalTheLiveLineCountsAWaitAndTheDeviceIsTold) {
    constexpr const char* kScript = "/usr/bin/script";
    if (access(kScript, X_OK) != 0) {
        GTEST_SKIP() << "script(1) is not installed (bsdutils)";
    }
    START_DEVSIM(device, "ferd-test-terminal", {"--drop-replies", "1"});
    // A terminal that can redraw a line and says its width, whatever the test's own environment
    // says (script(1) without a terminal of its own gives its terminal no size).
    const std::string command = std::string("stty cols 100 rows 30 && TERM=xterm exec ") +
                                FERDUPDATE_PATH + " --in " + device.Name() + " --out " +
                                device.Name() + " --allow-placeholder-firmware";
    CChildProcess updater(kScript,
                          {"--quiet", "--flush", "--return", "--command", command, "/dev/null"});
    EXPECT_EQ(updater.Wait(120s), 0) << updater.Output() << updater.Errors();
    const std::string screen = updater.Output();
    for (const char* shown :
         {"[0/12] identifying 1 s / 30 s", "[0/12] identifying 2 s / 30 s",
          "Device 6E 00 00 00 found.\r\n", "The boot region will be rewritten.\r\n",
          "Version update completed.\r\n"}) {
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << " in:\n" << screen;
    }
}

// TERM=dumb (an editor's shell, a terminal that can't erase a line) gets the plain lines on a
// terminal: no ESC[K, no carriage returns redrawing a line; so does a terminal that says no width
// (its size 0, as script(1) gives it without a terminal of its own).
TEST(FerdupdateProcess, ADumbTerminalGetsPlainLines) {
    constexpr const char* kScript = "/usr/bin/script";
    if (access(kScript, X_OK) != 0) {
        GTEST_SKIP() << "script(1) is not installed (bsdutils)";
    }
    for (const char* terminal :
         {"stty cols 100 rows 30 && TERM=dumb", "stty cols 0 rows 0 && TERM=xterm"}) {
        SCOPED_TRACE(terminal);
        START_DEVSIM(device, "ferd-test-dumb", {});
        const std::string command = std::string(terminal) + " exec " + FERDUPDATE_PATH + " --in " +
                                    device.Name() + " --out " + device.Name() +
                                    " --allow-placeholder-firmware";
        CChildProcess updater(
            kScript, {"--quiet", "--flush", "--return", "--command", command, "/dev/null"});
        EXPECT_EQ(updater.Wait(120s), 0) << updater.Output() << updater.Errors();
        const std::string screen = updater.Output();
        EXPECT_EQ(screen.find("\x1b[K"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Step 12/12\r\n"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Version update completed.\r\n"), std::string::npos) << screen;
    }
}

// --quiet: the warnings, errors and the outcome, nothing of the way there.
TEST(FerdupdateProcess, QuietPrintsOnlyWarningsErrorsAndTheOutcome) {
    START_DEVSIM(device, "USB Audio Device", {});
    // Only --in given: the warning on the chosen output must still come.
    CChildProcess updater(FERDUPDATE_PATH,
                          {"--in", device.Name(), "--allow-placeholder-firmware", "--quiet"});
    EXPECT_EQ(updater.Wait(120s), 0) << updater.Errors();
    EXPECT_EQ(updater.Output(), "Version update completed.\n");
    EXPECT_NE(updater.Errors().find("Warning: No --out was given"), std::string::npos)
        << updater.Errors();
    (void)device.Process().Wait(10s);
}

// --identify sends the identity request and nothing else, and tells the device's code, model,
// revision and ports; the device's flash is untouched.
TEST(FerdupdateProcess, IdentifyAsksTheDeviceWhoItIsAndNothingElse) {
    START_DEVSIM(device, "FerdTest Identify", {"--device-code", "6D000000"});
    {
        CChildProcess identify(FERDUPDATE_PATH,
                               {"--identify", "--in", device.Name(), "--out", device.Name()});
        EXPECT_EQ(identify.Wait(20s), 0) << identify.Errors();
        EXPECT_EQ(identify.Output(),
                  "MIDI IN:  \"FerdTest Identify\" (FerdTest Identify:out)\n"
                  "MIDI OUT: \"FerdTest Identify\" (FerdTest Identify:in)\n"
                  "Device code: 6D 00 00 00, model 6D: one this tool updates\n"
                  "Software revision: 31 30 30 30 (\"1000\")\n");
    }
    device.Process().Signal(SIGTERM);
    (void)device.Process().Wait(10s);
    const std::string summary = device.Process().Output();
    EXPECT_NE(summary.find("messages received: 1 (0 ignored)\nidentity requests: 1, begins: 0, "
                           "finishes: 0\nerases: 0, blocks written: 0 (0 bytes), corrupted: 0, "
                           "reads: 0 (0 bytes)\n"),
              std::string::npos)
        << summary;

    START_DEVSIM(json, "FerdTest Identify Json", {"--device-code", "12340000"});
    CChildProcess identify(FERDUPDATE_PATH,
                           {"--identify", "--json", "--in", json.Name(), "--out", json.Name()});
    EXPECT_EQ(identify.Wait(20s), 0) << identify.Errors();
    const auto objects = JsonLines(identify.Output());
    ASSERT_EQ(objects.size(), 2u) << identify.Output();
    Json found = objects[0];
    found.erase("t");
    EXPECT_EQ(found, Json::parse(R"({"event":"identity",
        "in":{"name":"FerdTest Identify Json","address":"FerdTest Identify Json:out"},
        "out":{"name":"FerdTest Identify Json","address":"FerdTest Identify Json:in"},
        "code":"12340000","model":"12","accepted":false,"revision":"31303030",
        "revision_text":"1000"})"));
    EXPECT_EQ(objects[1]["event"], "outcome");
    EXPECT_EQ(objects[1]["exit"], 0);
}

// A device that does not answer: after 3 s, what to check, exit status 4.
TEST(FerdupdateProcess, IdentifyWithoutAnAnswerSaysWhatToCheck) {
    START_DEVSIM(device, "FerdTest Identify Mute", {"--drop-replies", "1-10"});
    const auto start = std::chrono::steady_clock::now();
    CChildProcess identify(FERDUPDATE_PATH,
                           {"--identify", "--json", "--in", device.Name(), "--out", device.Name()});
    EXPECT_EQ(identify.Wait(20s), 4) << identify.Errors();
    EXPECT_LT(SecondsSince(start), 10.0);
    const auto objects = JsonLines(identify.Output());
    ASSERT_EQ(objects.size(), 2u) << identify.Output();
    EXPECT_EQ(objects[0]["error"], "no-identity");
    EXPECT_EQ(objects[1]["exit"], 4);
    EXPECT_EQ(identify.Errors().rfind("Error: No answer to the identity request within 3 s", 0), 0u)
        << identify.Errors();
    EXPECT_NE(identify.Errors().find("plugged in and switched on"), std::string::npos);

    // Ctrl-C while it waits ends it at once, told as a stop before any answer.
    CChildProcess stopped(FERDUPDATE_PATH,
                          {"--identify", "--in", device.Name(), "--out", device.Name()});
    std::this_thread::sleep_for(1500ms);  // well inside its 3 s wait
    stopped.Signal(SIGINT);
    EXPECT_EQ(stopped.Wait(10s), 130) << stopped.Errors();
    EXPECT_NE(stopped.Errors().find("Stopped before the device answered"), std::string::npos)
        << stopped.Errors();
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

// A run that stops before its update tells a script, in JSON, what failed and what to do next.
TEST(FerdupdateProcess, EarlyFailuresInJsonSayWhatToDo) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* error;
    };
    std::vector<Case> cases = {
        {{"--json", "--in"}, 2, "usage"},
        {{"--json", "--firmware", "/nonexistent-ferd-folder"}, 2, "firmware-folder"},
        {{"--json", "--in", "No Such Port", "--out", "No Such Port",
          "--allow-placeholder-firmware"},
         3,
         "port-not-chosen"},
    };
    if (CFirmwareSet::BuiltIn()->IsPlaceholder()) {
        cases.push_back({{"--json", "--in", "0", "--out", "0"}, 2, "placeholder-firmware"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        CChildProcess updater(FERDUPDATE_PATH, c.args);
        EXPECT_EQ(updater.Wait(20s), c.exit) << updater.Errors();
        const auto objects = JsonLines(updater.Output());
        ASSERT_EQ(objects.size(), 2u) << updater.Output();
        EXPECT_EQ(objects[0]["event"], "error");
        EXPECT_EQ(objects[0]["error"], c.error);
        EXPECT_FALSE(objects[0]["hint"].get<std::string>().empty()) << objects[0];
        EXPECT_EQ(objects[1]["event"], "outcome");
        EXPECT_EQ(objects[1]["exit"], c.exit);
        EXPECT_EQ(objects[1]["error"], c.error);
        EXPECT_NE(updater.Errors().find(objects[0]["hint"].get<std::string>()), std::string::npos)
            << "the hint on standard error too: " << updater.Errors();
    }
}

// Placeholder images never reach a device unless the flag asks for them: refused before a port
// opens, and the device hears nothing.
TEST(FerdupdateProcess, PlaceholderFirmwareIsRefusedWithoutTheFlag) {
    if (!CFirmwareSet::BuiltIn()->IsPlaceholder()) {
        GTEST_SKIP() << "this build carries real firmware";
    }
    START_DEVSIM(device, "FerdTest Placeholder", {});
    for (const bool json : {false, true}) {
        const Outcome run = Update(
            device, json ? std::vector<std::string>{"--json"} : std::vector<std::string>{}, false);
        EXPECT_EQ(run.exit, 2);
        EXPECT_NE(run.err.find("placeholder firmware for testing only"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("--firmware DIR"), std::string::npos) << run.err;
        if (json) {
            EXPECT_EQ(JsonLines(run.out).back()["error"], "placeholder-firmware");
        }
    }
    device.Process().Signal(SIGTERM);
    (void)device.Process().Wait(10s);
    EXPECT_NE(device.Process().Output().find("messages received: 0 "), std::string::npos)
        << device.Process().Output();
}

TEST(FerdupdateProcess, VersionNamesTheProgramAndItsFirmware) {
    CChildProcess version(FERDUPDATE_PATH, {"--version"});
    EXPECT_EQ(version.Wait(20s), 0);
    EXPECT_EQ(version.Output().rfind("ferdupdate " + std::string(kProjectVersion) + "\n", 0), 0u)
        << version.Output();
    EXPECT_NE(version.Output().find(CFirmwareSet::BuiltIn()->ShortDigest()), std::string::npos)
        << version.Output();
}

// The images really come from the folder: a device that holds the folder's set is left matching
// its plan, one that holds the built-in set is not.
TEST(FerdupdateProcess, FirmwareFromAFolderIsWhatReachesTheDevice) {
    const test::CFirmwareFolder folder(7);
    const std::string path = folder.Path().string();
    {
        START_DEVSIM(device, "FerdTest Folder", {"--firmware", path});
        const Outcome run = Update(device, {"--firmware", path, "--json"}, false);
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(JsonLines(run.out).front()["firmware"],
                  "folder " + path + " (unchecked: no SHA256SUMS)");
        EXPECT_EQ(JsonLines(run.out).front()["checked"], false);
        EXPECT_EQ(device.Process().Wait(10s), 0) << device.Process().Output();
        EXPECT_NE(device.Process().Output().find("flash matches the flash plan"), std::string::npos)
            << device.Process().Output();
    }
    // With its SHA256SUMS beside the images, the set is said to be checked.
    {
        std::ofstream list(folder.Path() / "SHA256SUMS");
        for (const ImageInfo& info : kImageInfos) {
            list << HexText(*Sha256(folder.Image(info.id))) << " *" << info.id << ".bin\n";
        }
    }
    CChildProcess version(FERDUPDATE_PATH, {"--version", "--firmware", path});
    EXPECT_EQ(version.Wait(20s), 0) << version.Errors();
    EXPECT_NE(
        version.Output().find("firmware: folder " + path + " (checked against its SHA256SUMS)"),
        std::string::npos)
        << version.Output();
    START_DEVSIM(device, "FerdTest Folder Against Built-in", {});
    const Outcome run = Update(device, {"--firmware", path}, false);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(device.Process().Wait(10s), 0);
    EXPECT_NE(device.Process().Output().find("does NOT match"), std::string::npos)
        << device.Process().Output();
}

// What the command line asks for is judged before any port is looked at: a firmware folder with
// bad files (each named), copies of the placeholder images (refused as the built-in ones are
// unless allowed), a trace file that would destroy something.
TEST(FerdupdateProcess, UsageErrorsAreToldBeforeAnyPortIsLookedAt) {
    test::CFirmwareFolder bad(3);
    bad.Write(139, std::vector<std::uint8_t>(100, 0xAA));
    std::filesystem::remove(bad.File(136));
    test::CFirmwareFolder placeholders(4);
    for (const ImageInfo& info : kImageInfos) {
        placeholders.WritePlaceholder(info.id);
    }
    // A checksum list that one changed byte no longer matches.
    test::CFirmwareFolder changed(6);
    {
        std::ofstream list(changed.Path() / "SHA256SUMS");
        for (const ImageInfo& info : kImageInfos) {
            list << HexText(*Sha256(changed.Image(info.id))) << "  " << info.id << ".bin\n";
        }
    }
    std::vector<std::uint8_t> image135 = changed.Image(135);
    image135[7] ^= 0x80;
    changed.Write(135, image135);
    test::CFirmwareFolder real(5);
    const std::string existing = (real.Path() / "old.trace").string();
    std::ofstream(existing) << "kept";
    const std::string image = real.File(129).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> inErr;
    };
    const Case cases[] = {
        {"a folder with two bad files",
         {"--firmware", bad.Path().string()},
         2,
         {bad.File(136).string() + "\" is missing",
          bad.File(139).string() + "\" has 100 bytes, expected exactly 4096 bytes"}},
        {"a folder whose SHA256SUMS one image no longer matches",
         {"--firmware", changed.Path().string()},
         2,
         {"Error: Firmware image \"" + changed.File(135).string() +
          "\" does not match the folder's SHA256SUMS"}},
        {"copies of the placeholder images",
         {"--firmware", placeholders.Path().string()},
         2,
         {"placeholder firmware for testing only", "--allow-placeholder-firmware"}},
        {"copies of the placeholder images, allowed",
         {"--firmware", placeholders.Path().string(), "--allow-placeholder-firmware"},
         3,
         {"No MIDI"}},
        {"a trace file that exists",
         {"--trace", existing, "--allow-placeholder-firmware"},
         2,
         {"--trace " + existing +
          ": the file exists; choose a new name or add --trace-overwrite.\n"}},
        {"a trace file among the firmware images",
         {"--firmware", real.Path().string(), "--trace", image, "--trace-overwrite"},
         2,
         {"--trace " + image + ": it is inside the firmware folder " + real.Path().string() +
          "; choose a file elsewhere.\n"}},
        {"--trace-overwrite without --trace", {"--trace-overwrite"}, 2, {"--trace"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--in", "No Such Port", "--out", "No Such Port"});
        CChildProcess updater(FERDUPDATE_PATH, args);
        EXPECT_EQ(updater.Wait(20s), c.exit) << updater.Errors();
        for (const std::string& part : c.inErr) {
            EXPECT_NE(updater.Errors().find(part), std::string::npos) << updater.Errors();
        }
        if (c.exit == 2) {
            EXPECT_EQ(updater.Errors().find("No MIDI"), std::string::npos)
                << "no port was looked at";
        }
    }
    std::ostringstream kept;
    kept << std::ifstream(existing).rdbuf();
    EXPECT_EQ(kept.str(), "kept");
    EXPECT_EQ(real.Image(129).size(), std::filesystem::file_size(image));
}

// A trace file that cannot be written whole (a file size limit stands in for a full disk) is told
// once; the update goes on and its outcome says that the trace is incomplete.
TEST(FerdupdateProcess, ATraceThatCannotBeWrittenIsToldAndTheUpdateGoesOn) {
    START_DEVSIM(device, "FerdTest Full Trace", {});
    const test::CFirmwareFolder scratch(9);
    const std::string trace = (scratch.Path() / "update.trace").string();
    // The limit (KiB) holds the JSON output but not the trace's block messages; past it a write
    // fails (EFBIG) instead of ending the process (SIGXFSZ ignored).
    std::vector<std::string> args = {"-c", "ulimit -f 1024 && trap '' XFSZ && exec \"$0\" \"$@\"",
                                     FERDUPDATE_PATH};
    const auto update = UpdateArgs(device, {"--json", "--trace", trace});
    args.insert(args.end(), update.begin(), update.end());
    CChildProcess updater("/bin/bash", args);
    EXPECT_EQ(updater.Wait(120s), 0) << updater.Errors();
    const auto objects = JsonLines(updater.Output());
    const auto warnings = std::count_if(objects.begin(), objects.end(), [](const Json& object) {
        return object["event"] == "warning" &&
               object["text"].get<std::string>().find("trace") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1);
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back()["result"], "completed");
    EXPECT_EQ(objects.back()["trace"], "incomplete");
    EXPECT_EQ(device.Process().Wait(10s), 0);
}

}  // namespace
}  // namespace ferd
