// The window holds off sleep and shutdown from Execute until the update ends, whichever way it
// ends, against a private bus with a stand-in for logind; without one it says so in its status
// line and updates all the same.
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
    QTest::mouseClick(&Execute(), Qt::LeftButton);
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
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_EQ(logind.NextEvent(10s), Taken());
    QMessageBox* box = WaitForErrorBox();
    ASSERT_NE(box, nullptr);
    ClickOk(*box);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(logind.NextEvent(10s), "released 1");
}

TEST_F(SleepLockWindowTest, ReleasedWhenTheWindowClosesMidUpdate) {
    OpenWindow();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_EQ(logind.NextEvent(10s), Taken());
    ASSERT_TRUE(BlocksWritten(5));
    window->close();
    EXPECT_EQ(logind.NextEvent(10s), "released 1");  // at the close, before the window object goes
    window.reset();
    EXPECT_EQ(logind.NextEvent(200ms), std::nullopt);
}

// Every text the status line shows, in order: the update may replace a warning within one turn
// of the event loop, before a poll of the line could see it.
class CStatusTexts {
public:
    explicit CStatusTexts(QLineEdit& status) {
        QObject::connect(&status, &QLineEdit::textChanged, &m_Context,
                         [this](const QString& text) { texts.push_back(text.toStdString()); });
    }
    std::vector<std::string> texts;

private:
    QObject m_Context;
};

TEST_F(WindowTest, WithoutABusTheStatusLineWarnsAndTheUpdateGoesOn) {
    // The window tests' main points the system bus at nothing.
    OpenWindow();
    CStatusTexts shown(Control<QLineEdit>("status"));
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_TRUE(WaitForStatus(QStringLiteral("Version update completed.")))
        << Status().toStdString();
    ASSERT_FALSE(shown.texts.empty());
    EXPECT_EQ(shown.texts.front().rfind("Warning: sleep and shutdown are not held off", 0), 0u)
        << "first, before the update's own texts";
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
    // The warning belonged to that update: the next one asks again.
    QTest::mouseClick(&Rescan(), Qt::LeftButton);
    EXPECT_EQ(Status(), "Version update completed.");
}

// A system bus that takes the connection and never answers: Execute returns without waiting for
// it (the warning reaches the status line only through the update's own thread, a second later),
// and the update goes on after the lock's limit.
TEST_F(WindowTest, ASilentBusDoesNotHoldTheWindow) {
    CSilentBus bus;
    ASSERT_EQ(bus.StartError(), "");
    bus.Export();
    OpenWindow();
    CStatusTexts shown(Control<QLineEdit>("status"));
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_TRUE(shown.texts.empty()) << "told inside Execute: " << shown.texts.front();
    EXPECT_FALSE(Execute().isEnabled()) << "the update is under way";
    EXPECT_TRUE(WaitForStatus(QStringLiteral("Version update completed.")))
        << Status().toStdString();
    ASSERT_FALSE(shown.texts.empty());
    EXPECT_EQ(shown.texts.front(),
              "Warning: sleep and shutdown are not held off during this update: the system bus "
              "did not answer within 1 s. Keep the computer awake until the update has ended.");
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
}

}  // namespace
}  // namespace ferd::test
