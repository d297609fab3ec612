// The device line: Rescan asks the chosen ports' device who it is with the identity request and
// nothing else, on a thread of its own; a device that does not answer is told with what to check;
// Execute takes over from an ask, and no ask is made beside an update.
#include "platform/device_lock.h"
#include "tests/ui/window_fixture.h"

namespace ferd::test {
namespace {

const QString kCompleted = QStringLiteral("Version update completed.");

class DeviceLineTest : public WindowTest {
protected:
    [[nodiscard]] sim::SimCounters Counters() {
        return device->With([](sim::CDeviceSimulator& sim) { return sim.Counters(); });
    }
    // Whether another updater could take the device now.
    [[nodiscard]] bool DeviceFree() {
        const DeviceKey key{
            .backend = "loopback", .server = {}, .address = std::to_string(device->OutputId())};
        return CDeviceLock::Acquire(TestLockFolder(), key).IsHeld();
    }
    void DropReplies(std::uint32_t count) {
        device->With([count](sim::CDeviceSimulator& sim) {
            sim.Faults().dropReplies = sim::CountRange::FirstN(count);
            return 0;
        });
    }
};

TEST_F(DeviceLineTest, RescanShowsTheDeviceFoundAfterOneIdentityRequest) {
    OpenWindow();
    EXPECT_EQ(Device(), "");
    EXPECT_EQ(Counters().messagesReceived, 0u);  // opening the window sends nothing

    Press(Rescan());
    ASSERT_TRUE(WaitUntil([&] { return !Asking(); }));
    EXPECT_EQ(Device(), "Device 6E 00 00 00, model 6E, software 1000");
    const sim::SimCounters after = Counters();
    EXPECT_EQ(after.identityRequests, 1u);
    EXPECT_EQ(after.messagesReceived, 1u);  // nothing but the identity request
    EXPECT_EQ(after.begins, 0u);

    // The ask let the device go: the update takes it as usual.
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
}

TEST_F(DeviceLineTest, NoAnswerSaysWhatToCheckAndTheWindowWorksMeanwhile) {
    OpenWindow();
    DropReplies(1000);
    Press(Rescan());
    EXPECT_EQ(Device(), "Asking the device who it is...");
    // The GUI thread never waits for the answer.
    EXPECT_FALSE(DeviceFree()) << "the ask holds the device";
    EXPECT_TRUE(Execute().isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return !Asking(); }));
    EXPECT_EQ(Device(),
              "No device answered: check the cable, that the device is on, and the ports.");
}

TEST_F(DeviceLineTest, ExecuteTakesOverFromAnAsk) {
    OpenWindow();
    DropReplies(1);  // the ask's answer: the window would wait its whole limit
    Press(Rescan());
    ASSERT_TRUE(Asking());
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_EQ(Device(), "");
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
}

TEST_F(DeviceLineTest, NoAskBesideAnUpdate) {
    OpenWindow();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    ASSERT_TRUE(WaitForBlocks(3));
    // Rescan is disabled during an update; its handler, reached all the same, asks nothing.
    window->OnRescan();
    EXPECT_FALSE(Asking());
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
    EXPECT_EQ(Counters().identityRequests, 1u);  // the update's own
}

TEST_F(DeviceLineTest, ClosingDuringAnAskClosesAtOnce) {
    OpenWindow();
    DropReplies(1000);
    Press(Rescan());
    ASSERT_TRUE(Asking());
    // The ports' close after the window's end waits here: only the stopped ask lets go of the
    // device meanwhile.
    device->Services()->Hold(true);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(DeviceFree()) << "the ask was stopped at once";
    EXPECT_EQ(OpenQuestionBox(), nullptr);
    device->Services()->Hold(false);
}

}  // namespace
}  // namespace ferd::test
