// The sleep lock against a private bus: what logind is asked for, when the lock is closed, and
// what the update is told when there is no bus or no logind.
#include "platform/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/fake_logind.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CFakeLogind;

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

}  // namespace
}  // namespace ferd
