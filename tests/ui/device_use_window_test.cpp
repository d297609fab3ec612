// The window's hold on its device: a device that another updater holds is refused before anything
// reaches it, and a device that vanishes in the middle of an update ends it at once with its own
// error box. Time-outs never expire here, so an update that missed the news would never end.
#include "platform/device_lock.h"
#include "tests/ui/window_fixture.h"

namespace ferd::test {
namespace {

const std::vector<bool> kAllEnabled{true, true, true, true, true};
const QString kCompleted = QStringLiteral("Version update completed.");

// The in-process device's address of a port, and the device the window locks for it.
std::string AddressOf(int portId) {
    return std::to_string(portId);
}
DeviceKey KeyOf(int portId) {
    return {.backend = "loopback", .server = {}, .address = AddressOf(portId)};
}

std::uint32_t MessagesReceived(CSimulatedDevice& device) {
    return device.With([](sim::CDeviceSimulator& sim) { return sim.Counters().messagesReceived; });
}

// Whether another updater could take the port's device now.
bool Free(int portId) {
    CDeviceLock probe = CDeviceLock::Acquire(TestLockFolder(), KeyOf(portId));
    return probe.IsHeld();
}

struct PortCase {
    const char* name;
    int (CSimulatedDevice::*port)() const;
};
const PortCase kPorts[] = {
    {"output", &CSimulatedDevice::OutputId},
    {"input", &CSimulatedDevice::InputId},
};

TEST_F(WindowTest, ADeviceHeldByAnotherUpdaterIsRefusedBeforeAnythingIsSent) {
    for (const PortCase& c : kPorts) {
        SCOPED_TRACE(c.name);
        window.reset();
        device = std::make_unique<CSimulatedDevice>();
        const int held = ((*device).*c.port)();
        CDeviceLock other = CDeviceLock::Acquire(TestLockFolder(), KeyOf(held));
        ASSERT_TRUE(other.IsHeld());
        OpenWindow();

        QTest::mouseClick(&Execute(), Qt::LeftButton);
        QMessageBox* box = WaitForErrorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), "The MIDI device " + AddressOf(held) +
                                                 " is in use by another updater (process " +
                                                 std::to_string(::getpid()) + ").");
        EXPECT_FALSE(window->IsBusy());
        EXPECT_EQ(ControlsEnabled(), kAllEnabled);
        EXPECT_EQ(device->Services()->OpenCount(device->OutputId()), 0);
        EXPECT_EQ(device->Services()->OpenCount(device->InputId()), 0);
        EXPECT_EQ(MessagesReceived(*device), 0u);
        ClickOk(*box);
        // The other port's lock, taken first or not at all, was let go with the refusal.
        const int spare = held == device->OutputId() ? device->InputId() : device->OutputId();
        EXPECT_TRUE(Free(spare));

        // Once the other updater is done, the same Execute runs the update.
        other.Release();
        Press(Execute());
        EXPECT_FALSE(Free(held)) << "held while the update runs";
        EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
        EXPECT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(Free(device->OutputId()) && Free(device->InputId()));
    }
}

TEST_F(WindowTest, ADeviceThatVanishesMidUpdateIsToldAsADisconnect) {
    for (const PortCase& c : kPorts) {
        SCOPED_TRACE(c.name);
        window.reset();
        device = std::make_unique<CSimulatedDevice>();
        OpenWindow();
        QTest::mouseClick(&Execute(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] {
            return device->With(
                [](sim::CDeviceSimulator& sim) { return sim.Counters().blocksWritten > 3; });
        }));

        device->Services()->SetPresent(((*device).*c.port)(), false);
        const std::uint32_t sentWhenGone = MessagesReceived(*device);
        QMessageBox* box = WaitForErrorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(),
                  "The MIDI device was disconnected.\n\nThe device's flash is incomplete. Do not "
                  "power it off; run the update again.");
        ClickOk(*box);
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(WaitUntil([&] { return ControlsEnabled() == kAllEnabled; }));
        // At most the send already under way when the device went; nothing after.
        EXPECT_LE(MessagesReceived(*device), sentWhenGone + 1);
        EXPECT_FALSE(device->With([](sim::CDeviceSimulator& sim) { return sim.Finished(); }));
        EXPECT_TRUE(Free(device->OutputId()) && Free(device->InputId()));
    }
}

// A listing whose JACK connection did not return shows the ports it reached and says in the
// warning line why JACK's are missing and what to do, at the start and on Rescan.
TEST_F(WindowTest, AListingThatCouldNotReachJackIsToldInTheWarningLine) {
    device->Services()->SetListingFailure(MidiOpenFailure::ServerHung);
    OpenWindow();
    for (const bool rescanned : {false, true}) {
        SCOPED_TRACE(rescanned ? "after Rescan" : "at the start");
        if (rescanned) {
            Press(Rescan());
        }
        const std::string warning = Warning().toStdString();
        EXPECT_TRUE(
            warning.starts_with("The JACK ports are not listed: the JACK server did not "
                                "answer within 10 s."))
            << warning;
        EXPECT_NE(warning.find("/dev/shm/jack_db-"), std::string::npos) << warning;
        EXPECT_TRUE(Execute().isEnabled()) << "the ports it reached can still be updated";
    }
}

}  // namespace
}  // namespace ferd::test
