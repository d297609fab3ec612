// The sleep lock against a private bus: what logind is asked for, when the lock is closed, and
// what the update is told when there is no bus or no logind.
#include "platform/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/wake_fd.h"
#include "tests/support/fake_logind.h"
#include "tests/support/silent_bus.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CFakeLogind;
using test::CSilentBus;
using test::LogindAnswer;

#define START_BUS(var, ...)                               \
    CFakeLogind var{__VA_ARGS__};                         \
    ASSERT_EQ(var.StartError(), "") << "the private bus"; \
    var.Export()

TEST(SleepInhibitor, AsksForABlockOnSleepAndShutdownAndLetsGoOnRelease) {
    START_BUS(logind);
    CSleepInhibitor lock = CSleepInhibitor::Take("ferd-test");
    ASSERT_TRUE(lock.IsHeld()) << lock.Problem();
    EXPECT_EQ(lock.Problem(), "");
    EXPECT_EQ(logind.NextEvent(10s),
              "taken 1\tsleep:shutdown\tferd-test\tUpdating the device's firmware\tblock");
    // Held until released: nothing is closed yet.
    EXPECT_EQ(logind.NextEvent(200ms), std::nullopt);
    lock.Release();
    EXPECT_EQ(logind.NextEvent(10s), "released 1");
    lock.Release();  // twice is harmless
    EXPECT_FALSE(lock.IsHeld());
}

TEST(SleepInhibitor, AMovedLockIsReleasedOnceByItsLastHolder) {
    START_BUS(logind);
    {
        CSleepInhibitor first = CSleepInhibitor::Take("ferd-test");
        CSleepInhibitor second = std::move(first);
        EXPECT_FALSE(first.IsHeld());  // NOLINT(bugprone-use-after-move): moved-from is empty
        ASSERT_TRUE(second.IsHeld());
        ASSERT_EQ(logind.NextEvent(10s).value_or("").rfind("taken 1", 0), 0u);
        // Assigning over a held lock lets the old one go.
        second = CSleepInhibitor::Take("ferd-test");
        EXPECT_EQ(logind.NextEvent(10s).value_or("").rfind("taken 2", 0), 0u);
        EXPECT_EQ(logind.NextEvent(10s), "released 1");
    }
    EXPECT_EQ(logind.NextEvent(10s), "released 2");  // by the destructor
}

TEST(SleepInhibitor, WithoutABusOrWithoutLogindTheProblemIsTold) {
    struct Case {
        const char* name;
        bool bus;
        const char* problem;
    };
    const Case cases[] = {
        {"no system bus", false, "no system bus"},
        {"a bus where logind does not run", true, "no logind on the system bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CFakeLogind> bus;
        if (c.bus) {
            bus.emplace(false);
            ASSERT_EQ(bus->StartError(), "");
            bus->Export();
        } else {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ferd-no-bus", 1);
        }
        const CSleepInhibitor lock = CSleepInhibitor::Take("ferd-test");
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_NE(lock.Problem().find(c.problem), std::string::npos) << lock.Problem();
        const std::string warning = SleepNotHeldWarning(lock);
        EXPECT_NE(warning.find("sleep and shutdown are not held off"), std::string::npos);
        EXPECT_NE(warning.find(lock.Problem()), std::string::npos);
        if (!c.bus) {
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }
}

// A bus that takes the connection and never speaks, and a logind that never answers or answers
// too late: Take gives up at its limit and says where it waited; a lock that comes too late goes
// back at once (the bus drops it with our connection). Time is only bounded grossly, against the
// 90 s that sd-bus would wait for a silent bus's authentication on its own.
TEST(SleepInhibitor, ABusOrLogindThatDoesNotAnswerCostsTheLimitAndNoMore) {
    struct Case {
        const char* name;
        std::optional<LogindAnswer> logind;  // none: the silent bus
        const char* problem;
    };
    const Case cases[] = {
        {"a bus that never speaks", std::nullopt, "the system bus did not answer within 1 s"},
        {"logind never answers", LogindAnswer::Never, "logind did not answer within 1 s"},
        {"logind answers too late", LogindAnswer::Late, "logind did not answer within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CSilentBus> silent;
        std::optional<CFakeLogind> logind;
        if (c.logind) {
            logind.emplace(*c.logind, 3s);
            ASSERT_EQ(logind->StartError(), "");
            logind->Export();
        } else {
            silent.emplace();
            ASSERT_EQ(silent->StartError(), "");
            silent->Export();
        }
        const auto began = std::chrono::steady_clock::now();
        const CSleepInhibitor lock = CSleepInhibitor::Take("ferd-test", 1s);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(lock.Problem(), c.problem);
        if (!logind) {
            continue;
        }
        EXPECT_EQ(logind->NextEvent(10s), "asked 1\tferd-test") << "the call got through";
        if (c.logind == LogindAnswer::Late) {
            EXPECT_EQ(logind->NextEvent(10s).value_or("").rfind("taken 1", 0), 0u);
            EXPECT_EQ(logind->NextEvent(10s), "released 1") << "not kept by anyone";
        }
    }
}

// A stop (Ctrl-C, the window closing) ends the wait at once, long before the limit.
TEST(SleepInhibitor, AStopEndsTheWaitAtOnce) {
    CSilentBus silent;
    ASSERT_EQ(silent.StartError(), "");
    silent.Export();
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "stopped before the call" : "stopped during the wait");
        CWakeFd stop;
        ASSERT_TRUE(stop.Valid());
        std::thread stopper;
        if (early) {
            stop.Raise();
        } else {
            stopper = std::thread([&stop] {
                std::this_thread::sleep_for(100ms);
                stop.Raise();
            });
        }
        const auto began = std::chrono::steady_clock::now();
        const CSleepInhibitor lock = CSleepInhibitor::Take("ferd-test", 120s, stop.Waitable());
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(lock.Problem(), "the update was stopped before logind answered");
        if (stopper.joinable()) {
            stopper.join();
        }
    }
}

}  // namespace
}  // namespace ferd
