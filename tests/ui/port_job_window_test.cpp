// The window lists, opens and closes the ports off its GUI thread: while the MIDI service holds
// one of those calls, the window still repaints and answers, starts nothing second, and closes
// at once; the held call's result then runs the update as usual.
#include <QTimer>
#include <functional>

#include "tests/ui/window_fixture.h"

namespace ferd::test {
namespace {

const std::vector<bool> kAllDisabled{false, false, false, false, false};
const QString kCompleted = QStringLiteral("Version update completed.");

class PortJobWindowTest : public WindowTest {
protected:
    // Presses the button with the MIDI service holding every call, until one of its calls waits.
    void PressHeld(QPushButton& button) {
        device->Services()->Hold(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return device->Services()->HeldCalls() > 0; }));
    }
    // Whether a call queued on the GUI thread runs meanwhile.
    [[nodiscard]] static bool QueuedCallRuns() {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        return WaitUntil([&ran] { return ran; }, 5000);
    }
};

TEST_F(PortJobWindowTest, AHeldOpenLeavesTheWindowAnsweringAndThenTheUpdateRuns) {
    OpenWindow();
    PressHeld(Execute());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Status(), "Opening the MIDI ports...");
    EXPECT_EQ(ControlsEnabled(), kAllDisabled);
    EXPECT_TRUE(QueuedCallRuns());

    // Command 1 again, straight to its handler: the open under way counts as the update.
    window->OnExecute();
    QMessageBox* box = OpenErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "In Progress.");
    ClickOk(*box);
    EXPECT_EQ(device->Services()->HeldCalls(), 1);

    device->Services()->Hold(false);
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
    EXPECT_EQ(device->Services()->OpenCount(device->OutputId()), 1) << "one open, not two";
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
}

TEST_F(PortJobWindowTest, ClosingWhileAListingOrAnOpenIsHeldClosesAtOnce) {
    const std::pair<const char*, std::function<QPushButton&()>> buttons[] = {
        {"Execute: the open", [this]() -> QPushButton& { return Execute(); }},
        {"Rescan: the listing", [this]() -> QPushButton& { return Rescan(); }},
    };
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        window.reset();
        device = std::make_unique<CSimulatedDevice>();
        OpenWindow();
        PressHeld(button());
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_NE(Status(), "");  // says what it waits for

        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(OpenQuestionBox(), nullptr);  // no update runs yet: nothing to stop

        // The held call ends, its result is dropped, and the ports it may have opened close.
        device->Services()->Hold(false);
        window.reset();
        EXPECT_FALSE(device->Services()->IsOpen(device->OutputId()));
        EXPECT_FALSE(device->Services()->IsOpen(device->InputId()));
        EXPECT_EQ(device->With(
                      [](sim::CDeviceSimulator& sim) { return sim.Counters().messagesReceived; }),
                  0u);
    }
}

// A close that the service holds (the previous ports, before Execute opens them afresh) keeps
// the window answering too.
TEST_F(PortJobWindowTest, AHeldCloseOfThePreviousPortsLeavesTheWindowAnswering) {
    OpenWindow();
    Press(Execute());
    ASSERT_TRUE(WaitForStatus(kCompleted));
    ASSERT_TRUE(WaitUntilIdle());
    Press(Rescan());
    ASSERT_TRUE(WaitUntil([&] { return !Asking(); }));

    PressHeld(Execute());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(device->Services()->IsOpen(device->OutputId())) << "held in its close";
    EXPECT_TRUE(QueuedCallRuns());
    device->Services()->Hold(false);
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
}

}  // namespace
}  // namespace ferd::test
