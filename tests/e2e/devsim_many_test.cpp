// One ferd-devsim playing several devices of one name, updated by ferdupdate as a user would:
// each device on ports of its own name, with its own flash, faults and verdict, none waiting for
// another. Skipped when no JACK server runs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/devsim_process.h"

namespace ferd {
namespace {

using namespace std::chrono_literals;
using test::CDevsimProcess;

constexpr auto kUpdateLimit = 170s;  // one update takes about ten seconds

std::string UniqueName() {
    static std::atomic<int> counter{0};
    std::string name = "ferd-many-";
    name += std::to_string(getpid());
    name += '-';
    name += std::to_string(++counter);
    return name;
}

// ferdupdate on the device of that name, both ways.
std::unique_ptr<CDevsimProcess> StartUpdate(const std::string& device) {
    return std::make_unique<CDevsimProcess>(
        FERDUPDATE_PATH,
        std::vector<std::string>{"--in", device, "--out", device, "--allow-placeholder-firmware"});
}

class DevsimManyTest : public ::testing::Test {
protected:
    // Starts ferd-devsim with the flags under a name of its own; false when it did not come up.
    bool StartDevices(std::vector<std::string> flags) {
        flags.insert(flags.end(), {"--name", name, "--exit-after", "600"});
        devices = std::make_unique<CDevsimProcess>(FERD_DEVSIM_PATH, flags);
        for (int i = 0; i < 3000 && devices->Running(); ++i) {
            if (devices->Output().find("ready") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // The name of device k, as the port lists show it.
    [[nodiscard]] std::string Device(int k) const {
        return k == 1 ? name : name + " (" + std::to_string(k) + ")";
    }
    // Whether the output holds device k's verdict line with that text.
    [[nodiscard]] bool Says(int k, const std::string& verdict) const {
        return devices->Output().find(Device(k) + ": verdict: " + verdict) != std::string::npos;
    }

    const std::string name = UniqueName();
    std::unique_ptr<CDevsimProcess> devices;
};

#define START_DEVICES(...)                                                       \
    if (!StartDevices(__VA_ARGS__)) {                                            \
        GTEST_SKIP() << "ferd-devsim did not start: is a JACK server running?\n" \
                     << devices->Output();                                       \
    }

// The device chosen by its numbered name is the one updated; the others stay as they were.
TEST_F(DevsimManyTest, TheDeviceChosenByItsNumberedNameIsTheOneUpdated) {
    START_DEVICES({"--count", "3", "--initial-flash", "old"});
    std::string ready = "ready as '";
    ready += Device(1);
    ready += "', '";
    ready += Device(2);
    ready += "', '";
    ready += Device(3);
    ready += "'";
    EXPECT_NE(devices->Output().find(ready), std::string::npos) << devices->Output();
    auto update = StartUpdate(Device(2));
    EXPECT_EQ(update->Wait(kUpdateLimit), 0) << update->Output();
    devices->Quit();
    // Every device that an update reached holds the plan: all is well.
    EXPECT_EQ(devices->Wait(10s), 0) << devices->Output();
    EXPECT_TRUE(Says(1, "untouched")) << devices->Output();
    EXPECT_TRUE(Says(2, "updated, flash matches the flash plan")) << devices->Output();
    EXPECT_TRUE(Says(3, "untouched")) << devices->Output();
    EXPECT_NE(devices->Output().find(Device(2) + ": erases: "), std::string::npos);
    EXPECT_NE(devices->Output().find(Device(3) + ": messages received: 0 "), std::string::npos)
        << devices->Output();
}

// Device 1 answers slowly, device 3 refuses blocks, device 2 is healthy. Updated side by side,
// device 2 completes while device 1's update still crawls, device 3 fails on its own, and a stop
// ends them all with every verdict; the status is that of the first device that did not end well.
TEST_F(DevsimManyTest, EachDeviceHasItsOwnFaultsAndNoneHoldsUpAnother) {
    START_DEVICES({"--count", "3", "--device-faults",
                   "1:--delay-replies=1-100000 --reply-delay=200", "--device-faults",
                   "3:--block-errors=100-200"});
    auto slow = StartUpdate(Device(1));
    auto refused = StartUpdate(Device(3));
    auto healthy = StartUpdate(Device(2));
    EXPECT_EQ(healthy->Wait(kUpdateLimit), 0) << healthy->Output();
    // 200 ms for each of its 1800 answers: device 1's update has minutes to go.
    EXPECT_TRUE(slow->Running()) << slow->Output();
    const auto refusedExit = refused->Wait(kUpdateLimit);
    ASSERT_TRUE(refusedExit.has_value());
    EXPECT_NE(*refusedExit, 0) << refused->Output();
    EXPECT_EQ(refused->Output().find("Version update completed."), std::string::npos);

    devices->Quit();  // within device 1's held answer
    EXPECT_EQ(devices->Wait(10s), 2) << "device 1's update did not end\n" << devices->Output();
    EXPECT_TRUE(Says(1, "update unfinished")) << devices->Output();
    EXPECT_TRUE(Says(2, "updated, flash matches the flash plan")) << devices->Output();
    EXPECT_TRUE(Says(3, "update unfinished")) << devices->Output();
    EXPECT_NE(devices->Output().find(Device(3) + ": replies: "), std::string::npos);
    EXPECT_TRUE(slow->Wait(60s).has_value()) << "the updater of a device that went ends";
}

}  // namespace
}  // namespace ferd
