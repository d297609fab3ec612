// ferdupdate holds off sleep and shutdown for exactly the length of an update, against a private
// bus with a stand-in for logind, and goes on with a warning where there is none.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/child_process.h"
#include "tests/cli/devsim_child.h"
#include "tests/support/fake_logind.h"
#include "tests/support/silent_bus.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CChildProcess;
using test::CDevsimChild;
using test::CFakeLogind;
using test::CSilentBus;

constexpr const char* kTaken =
    "taken 1\tsleep:shutdown\tferdupdate\tUpdating the device's firmware\tblock";

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test itself, and because the device must live on in the test's scope. The variadic
// part lets a braced list such as {"--initial-flash", "old"} through: the preprocessor splits it
// at its comma and __VA_ARGS__ joins it again.
#define START_DEVSIM(var, name, ...)                                             \
    CDevsimChild var(name, __VA_ARGS__);                                         \
    if (!var.WaitReady()) {                                                      \
        GTEST_SKIP() << "ferd-devsim did not start: is a JACK server running?\n" \
                     << var.Process().Errors();                                  \
    }

std::unique_ptr<CChildProcess> StartUpdate(const CDevsimChild& device,
                                           std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--in", device.Name(), "--out", device.Name(),
                                     "--allow-placeholder-firmware"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<CChildProcess>(FERDUPDATE_PATH, args);
}

TEST(FerdupdateSleepLock, HeldFromTheStartAndReleasedWhenTheUpdateEndsEitherWay) {
    struct Case {
        const char* name;
        std::vector<std::string> devsimFlags;
        int exit;
    };
    const Case cases[] = {
        {"FerdTest SleepSuccess", {"--initial-flash", "old"}, 0},
        {"FerdTest SleepFailure", {"--erase-errors", "7"}, 6},
    };
    // Bus, simulator and updater are made anew for each case, so both cases expect the lock's
    // number to be 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeLogind logind;
        ASSERT_EQ(logind.StartError(), "");
        logind.Export();
        START_DEVSIM(device, c.name, c.devsimFlags);
        auto updater = StartUpdate(device);
        EXPECT_EQ(logind.NextEvent(60s), kTaken);
        // Waited for before the exit status, so the release is seen for the failing run (status 6)
        // as well as for the good one (status 0).
        EXPECT_EQ(logind.NextEvent(60s), "released 1");
        EXPECT_EQ(updater->Wait(120s), c.exit) << updater->Errors();
        EXPECT_EQ(updater->Errors().find("not held off"), std::string::npos) << updater->Errors();
    }
}

TEST(FerdupdateSleepLock, ReleasedAfterCtrlC) {
    CFakeLogind logind;
    ASSERT_EQ(logind.StartError(), "");
    logind.Export();
    START_DEVSIM(device, "FerdTest SleepInterrupted", {});
    auto updater = StartUpdate(device, {"--json"});
    ASSERT_EQ(logind.NextEvent(60s), kTaken);
    bool writing = false;
    // Polls for up to about 30 s (3000 rounds of 10 ms) and gives up early if the updater ends, so
    // a failed start is reported with its errors instead of using up the whole time.
    for (int i = 0; i < 3000 && !writing && updater->Running(); ++i) {
        writing = updater->Output().find(R"("event":"progress")") != std::string::npos;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(writing) << updater->Errors();
    // A wait of zero only looks at what has already arrived: no event means the lock has not been
    // released so far.
    EXPECT_EQ(logind.NextEvent(0ms), std::nullopt) << "held while blocks are written";
    updater->Signal(SIGINT);
    EXPECT_EQ(logind.NextEvent(30s), "released 1");
    // 130 is 128 plus SIGINT's number, 2, the usual status for a program ended by Ctrl-C.
    EXPECT_EQ(updater->Wait(10s), 130);
    device.Process().Signal(SIGTERM);
    (void)device.Process().Wait(10s);
}

// A system bus that takes the connection and never answers: the update starts after the sleep
// lock's limit, with the warning first, and completes. Its first phase comes well within 10 s
// (sd-bus alone would wait 90 s for the silent bus).
TEST(FerdupdateSleepLock, ASilentBusHoldsTheUpdateBackOnlyForTheLimit) {
    CSilentBus bus;
    ASSERT_EQ(bus.StartError(), "");
    bus.Export();
    START_DEVSIM(device, "FerdTest SilentBus", {"--initial-flash", "old"});
    auto updater = StartUpdate(device, {"--json"});
    EXPECT_EQ(updater->Wait(120s), 0) << updater->Errors();
    const std::string warning =
        "Warning: sleep and shutdown are not held off during this update: the system bus did "
        "not answer within 1 s.";
    const std::string errors = updater->Errors();
    const auto first = errors.find(warning);
    EXPECT_NE(first, std::string::npos) << errors;
    // If the warning is missing, first is npos and first + 1 wraps to 0, so this search starts at
    // the beginning and stays valid; only the check before it then fails.
    EXPECT_EQ(errors.find(warning, first + 1), std::string::npos) << "only once\n" << errors;
    std::vector<std::string> events;
    double firstPhaseAt = -1;
    std::istringstream lines(updater->Output());
    for (std::string line; std::getline(lines, line);) {
        const auto object = nlohmann::json::parse(line);
        const std::string event = object["event"];
        // Runs of the same event count once: summary, warning, phase, phase, progress becomes
        // summary, warning, phase, progress. The checks by index below therefore hold however many
        // lines of one kind follow each other.
        if (events.empty() || events.back() != event) {
            events.push_back(event);
        }
        // Keeps the time of the first phase only; -1 marks that none has been seen. Without any
        // phase the limit check below would pass, but the check of events[2] would not.
        if (event == "phase" && firstPhaseAt < 0) {
            firstPhaseAt = object["t"];
        }
    }
    // Must be an ASSERT, because the lines below index the first three entries.
    ASSERT_GE(events.size(), 3u) << updater->Output();
    EXPECT_EQ(events[0], "summary");
    EXPECT_EQ(events[1], "warning") << "before the update's first phase";
    EXPECT_EQ(events[2], "phase");
    EXPECT_LT(firstPhaseAt, 10.0);
}

// Ctrl-C while the sleep lock is asked for on a bus that does not answer: the program ends with
// status 130 at once, not after the bus's time-out.
TEST(FerdupdateSleepLock, CtrlCWhileTheBusIsSilentEndsTheProgramAtOnce) {
    CSilentBus bus;
    ASSERT_EQ(bus.StartError(), "");
    bus.Export();
    START_DEVSIM(device, "FerdTest SilentBusCtrlC", {});
    auto updater = StartUpdate(device, {"--json"});
    // The summary comes just before the update starts, which first asks for the lock.
    bool started = false;
    // Looks every millisecond, so that the signal goes out soon after the summary, while the
    // updater can still be waiting for the bus: that wait lasts 1 s at most.
    for (int i = 0; i < 3000 && !started && updater->Running(); ++i) {
        started = updater->Output().find(R"("event":"summary")") != std::string::npos;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(started) << updater->Errors();
    updater->Signal(SIGINT);
    EXPECT_EQ(updater->Wait(10s), 130) << updater->Errors();
    EXPECT_NE(updater->Output().find(R"("result":"aborted")"), std::string::npos)
        << updater->Output();
    device.Process().Signal(SIGTERM);
    (void)device.Process().Wait(10s);
}

TEST(FerdupdateSleepLock, WithoutABusTheUpdateGoesOnWithOneWarning) {
    // No socket exists at this path, so connecting fails at once rather than timing out. The last
    // argument, 1, replaces an address that is already set.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ferd-no-bus", 1);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "plain");
        START_DEVSIM(device, json ? "FerdTest NoBusJson" : "FerdTest NoBus",
                     {"--initial-flash", "old"});
        auto updater = StartUpdate(
            device, json ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
        EXPECT_EQ(updater->Wait(120s), 0) << updater->Errors();
        const std::string errors = updater->Errors();
        // Only the start of the warning, as the reason that follows it depends on how the bus
        // failed.
        const std::string warning = "Warning: sleep and shutdown are not held off";
        const auto first = errors.find(warning);
        EXPECT_NE(first, std::string::npos) << errors;
        EXPECT_EQ(errors.find(warning, first + 1), std::string::npos) << "only once\n" << errors;
        const std::string out = updater->Output();
        // Matches the event and its text as neighbouring fields, so the JSON output has to carry
        // the same words as standard error.
        const auto jsonWarning = out.find(R"("event":"warning","text":"Warning: sleep and )");
        if (json) {
            EXPECT_NE(jsonWarning, std::string::npos) << out;
        } else {
            EXPECT_EQ(jsonWarning, std::string::npos) << out;
        }
        EXPECT_EQ(device.Process().Wait(10s), 0) << "the update went on to the end";
    }
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace ferd
