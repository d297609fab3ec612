// The one-word verdict on a device: never updated, left in the middle, or updated with the flash
// right or wrong. A device that was only asked who it is stays untouched.
#include "sim/device_verdict.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/sim_test_util.h"

namespace ferd::sim::test {
namespace {

// Each case gets its own simulator, so no state passes from one to the next. The verdict is read
// only after the host part has run.
TEST(DeviceVerdict, FollowsWhatTheHostDid) {
    struct Case {
        const char* what;
        std::function<void(FaultScript&)> faults;
        std::function<void(CDeviceSimulator&)> host;
        DeviceVerdict expected;
    };
    const auto healthy = [](FaultScript&) {};
    // The reply is thrown away, so the same helper also serves the case whose finish is never
    // answered; only the verdict is judged.
    const auto finish = [](CDeviceSimulator& device) { (void)device.Receive(Finish()); };
    const Case cases[] = {
        {"nothing at all", healthy, [](CDeviceSimulator&) {}, DeviceVerdict::Untouched},
        {"asked who it is", healthy,
         [](CDeviceSimulator& device) { (void)device.Receive(IdentityRequest()); },
         DeviceVerdict::Untouched},
        {"begun, then left", healthy,
         [](CDeviceSimulator& device) { (void)device.Receive(Begin()); },
         DeviceVerdict::Unfinished},
        {"a begin refused (not in update mode)",
         [](FaultScript& faults) { faults.notInUpdateMode = true; },
         [](CDeviceSimulator& device) { (void)device.Receive(Begin()); },
         DeviceVerdict::Unfinished},
        {"the whole plan, then the finish", healthy,
         [&](CDeviceSimulator& device) {
             // A failed ASSERT returns from this lambda only: the finish is then not sent, but the
             // loop still compares the verdict and goes on to the next case.
             ASSERT_TRUE(DrivePlan(device));
             finish(device);
         },
         DeviceVerdict::Matches},
        {"the whole plan, its finish never answered",
         [](FaultScript& faults) { faults.finishUnanswered = true; },
         [&](CDeviceSimulator& device) {
             ASSERT_TRUE(DrivePlan(device));
             finish(device);
         },
         DeviceVerdict::Unfinished},
        {"a finish after a block left out", healthy,
         [&](CDeviceSimulator& device) {
             // DrivePlan still returns true, since every request it does send succeeds. The gap
             // shows up only in the flash contents once the finish has been taken.
             ASSERT_TRUE(DrivePlan(device, {.skipBlock = 300}));
             finish(device);
         },
         DeviceVerdict::Differs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatorConfig config;
        // The faults must be in the config before the simulator is built from it on the next line.
        c.faults(config.faults);
        CDeviceSimulator device(config);
        c.host(device);
        EXPECT_EQ(VerdictOf(device), c.expected);
    }
}

TEST(DeviceVerdict, EveryVerdictHasItsText) {
    // The list is written out by hand, so a new verdict is checked only once it is added here.
    for (const DeviceVerdict verdict : {DeviceVerdict::Untouched, DeviceVerdict::Unfinished,
                                        DeviceVerdict::Differs, DeviceVerdict::Matches}) {
        EXPECT_NE(VerdictText(verdict), "unknown");
    }
    EXPECT_NE(VerdictText(DeviceVerdict::Differs).find("does NOT match"), std::string::npos);
}

}  // namespace
}  // namespace ferd::sim::test
