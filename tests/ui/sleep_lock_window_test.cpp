// The window holds off sleep and shutdown from Execute until the update ends, whichever way it
// ends, against a private bus with a stand-in for logind; without one it says so in its warning
// line, which the step texts do not cover, and updates all the same.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <string>
#include <vector>

#include "tests/support/fake_logind.h"
#include "tests/support/silent_bus.h"
#include "tests/ui/window_fixture.h"

namespace ferd::test {
namespace {

using namespace std::chrono_literals;

class SleepLockWindowTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(logind.StartError(), "");
        logind.Export();
    }
    [[nodiscard]] static std::string Taken() {
        return "taken 1\tsleep:shutdown\t" + QCoreApplication::applicationName().toStdString() +
               "\tUpdating the device's firmware\tblock";
    }
    [[nodiscard]] bool BlocksWritten(std::uint32_t count) {
        return WaitUntil([&] {
            return device->With([count](sim::CDeviceSimulator& sim) {
                return sim.Counters().blocksWritten > count;
            });
        });
    }

    CFakeLogind logind;
};

TEST_F(SleepLockWindowTest, TakenAtExecuteAndReleasedOnceTheUpdateHasCompleted) {
    OpenWindow();
    Press(Execute());
    EXPECT_EQ(logind.NextEvent(10s), Taken());
    ASSERT_TRUE(BlocksWritten(3));
    EXPECT_EQ(logind.NextEvent(0ms), std::nullopt) << "held while blocks are written";
    ASSERT_TRUE(WaitForStatus(QStringLiteral("Version update completed.")));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(logind.NextEvent(10s), "released 1");  // the window is still open
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SleepLockWindowTest, ReleasedAfterAFailureOnceItsBoxIsClosed) {
    OpenWindow();
    device->With([](sim::CDeviceSimulator& sim) {
        sim.Faults().notInUpdateMode = true;
        return 0;
    });
    Press(Execute());
    EXPECT_EQ(logind.NextEvent(10s), Taken());
    QMessageBox* box = WaitForErrorBox();
    ASSERT_NE(box, nullptr);
    ClickOk(*box);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(logind.NextEvent(10s), "released 1");
}

TEST_F(SleepLockWindowTest, ReleasedWhenTheUpdateIsStoppedMidWay) {
    OpenWindow();
    Press(Execute());
    EXPECT_EQ(logind.NextEvent(10s), Taken());
    ASSERT_TRUE(BlocksWritten(5));
    window->close();
    QMessageBox* question = WaitForQuestionBox();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->findChild<QPushButton*>("stopUpdate"), Qt::LeftButton);
    // Once the update has ended, while its stop is told, before the window object goes.
    QMessageBox* told = WaitForErrorBox();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(logind.NextEvent(10s), "released 1");
    ClickOk(*told);
    window.reset();
    EXPECT_EQ(logind.NextEvent(200ms), std::nullopt);
}

TEST_F(WindowTest, WithoutABusTheWarningStaysInSightWhileTheUpdateGoesOn) {
    // The window tests' main points the system bus at nothing.
    OpenWindow();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_TRUE(WaitForStatus(QStringLiteral("Version update completed.")))
        << Status().toStdString();
    const QString warning = Warning();
    EXPECT_TRUE(warning.startsWith("Warning: sleep and shutdown are not held off"))
        << warning.toStdString();
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
    // Every step and status text of the whole update left it as it was.
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(Warning(), warning);
    auto& label = Control<QLabel>("warning");
    EXPECT_TRUE(label.wordWrap()) << "a long warning wraps instead of losing its start";
    EXPECT_EQ(label.toolTip(), warning);
    // Kept until the next update, which asks again and says so again.
    QTest::mouseClick(&Rescan(), Qt::LeftButton);
    EXPECT_EQ(Warning(), warning);
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(Warning(), warning);
}

// A system bus that takes the connection and never answers: Execute returns without waiting for
// it (the warning comes from the update's own thread, a second later), and the update goes on
// after the lock's limit.
TEST_F(WindowTest, ASilentBusDoesNotHoldTheWindow) {
    CSilentBus bus;
    ASSERT_EQ(bus.StartError(), "");
    bus.Export();
    OpenWindow();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_EQ(Warning(), QString()) << "told inside Execute";
    EXPECT_FALSE(Execute().isEnabled()) << "the update is under way";
    EXPECT_TRUE(WaitForStatus(QStringLiteral("Version update completed.")))
        << Status().toStdString();
    EXPECT_EQ(Warning().toStdString(),
              "Warning: sleep and shutdown are not held off during this update: the system bus "
              "did not answer within 1 s. Keep the computer awake until the update has ended.");
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
}

}  // namespace
}  // namespace ferd::test
