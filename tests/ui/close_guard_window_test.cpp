// Closing the window while an update runs asks first: Continue keeps the update going, Stop
// update aborts it and says how the flash was left; idle, the window closes at once. The desktop
// session's end is asked or told the same way, and an update that ends while the question is
// open closes it.
#include <QApplication>

#include "tests/ui/window_fixture.h"

namespace ferd::test {
namespace {

const QString kCompleted = QStringLiteral("Version update completed.");
const QString kQuestion = QStringLiteral(
    "An update is running. If you stop it now, the device's flash is left incomplete: run the "
    "update again before you switch the device off.");

struct CloseWay {
    const char* name;
    void (*close)(CFerdUpdatorDlg&);
};

const CloseWay kCloseWays[] = {
    {"Exit",
     [](CFerdUpdatorDlg& w) {
         QTest::mouseClick(w.findChild<QPushButton*>("exit"), Qt::LeftButton);
     }},
    {"Esc", [](CFerdUpdatorDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    {"close box", [](CFerdUpdatorDlg& w) { w.close(); }},
};

class CloseGuardTest : public WindowTest {
protected:
    // A window whose update has written a few blocks.
    void StartUpdate() {
        window.reset();
        device = std::make_unique<CSimulatedDevice>();
        OpenWindow();
        QTest::mouseClick(&Execute(), Qt::LeftButton);
        ASSERT_TRUE(WaitForBlocks(5));
    }
    [[nodiscard]] bool SimFinished() {
        return device->With([](sim::CDeviceSimulator& sim) { return sim.Finished(); });
    }
};

TEST_F(CloseGuardTest, EachWayOfClosingAsksAndContinueKeepsTheUpdateGoing) {
    // How the question is answered with Continue: its button, or the keys that choose the default.
    const std::pair<const char*, void (*)(QMessageBox&)> answers[] = {
        {"Continue",
         [](QMessageBox& box) {
             QTest::mouseClick(box.findChild<QPushButton*>("continue"), Qt::LeftButton);
         }},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
    };
    for (std::size_t i = 0; i < std::size(kCloseWays); ++i) {
        const CloseWay& way = kCloseWays[i];
        const auto& [answerName, answer] = answers[i];
        SCOPED_TRACE(std::string(way.name) + ", then " + answerName);
        StartUpdate();
        ASSERT_FALSE(HasFatalFailure());

        way.close(*window);
        QMessageBox* box = WaitForQuestionBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), kQuestion);
        EXPECT_EQ(box->windowTitle(), "Update running");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        auto* keep = box->findChild<QPushButton*>("continue");
        auto* stop = box->findChild<QPushButton*>("stopUpdate");
        ASSERT_NE(keep, nullptr);
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(keep->text(), "Continue");
        EXPECT_EQ(stop->text(), "Stop update");
        EXPECT_EQ(box->defaultButton(), keep);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->IsBusy());

        answer(*box);
        EXPECT_TRUE(WaitUntil([&] { return OpenQuestionBox() == nullptr; }));
        EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(SimFinished());
        EXPECT_TRUE(
            device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
        EXPECT_TRUE(Overall().startsWith("Whole update: 100%, ")) << Overall().toStdString();

        // Nothing runs any more: the same way now closes at once.
        ASSERT_TRUE(WaitUntilIdle());
        way.close(*window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(OpenQuestionBox(), nullptr);
    }
}

TEST_F(CloseGuardTest, StopUpdateAbortsAndSaysTheFlashIsIncomplete) {
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        StartUpdate();
        ASSERT_FALSE(HasFatalFailure());

        way.close(*window);
        QMessageBox* question = WaitForQuestionBox();
        ASSERT_NE(question, nullptr);
        QTest::mouseClick(question->findChild<QPushButton*>("stopUpdate"), Qt::LeftButton);

        QMessageBox* told = WaitForErrorBox();
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->text(),
                  "Update stopped.\n\nThe device's flash is incomplete. Do not power it off; run "
                  "the update again.");
        EXPECT_EQ(Status(), "Update stopped: the device's flash is incomplete.");
        EXPECT_TRUE(window->isVisible());  // until the box is closed
        EXPECT_FALSE(window->IsBusy());
        EXPECT_FALSE(SimFinished());

        ClickOk(*told);
        EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
        // Closed off the GUI thread, soon after.
        EXPECT_TRUE(WaitUntil([&] {
            return !device->Services()->IsOpen(device->OutputId()) &&
                   !device->Services()->IsOpen(device->InputId());
        }));
        window.reset();
        EXPECT_FALSE(SimFinished());
    }
}

TEST_F(CloseGuardTest, IdleTheWindowClosesAtOnce) {
    for (const CloseWay& way : kCloseWays) {
        SCOPED_TRACE(way.name);
        OpenWindow();
        way.close(*window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(OpenQuestionBox(), nullptr);
    }
}

// The worker waits for an identity reply that never comes until the test lets its wait run out:
// the update fails while the question is open.
TEST_F(CloseGuardTest, AFailureWhileAskingClosesTheQuestionAndTheStatusLineKeepsIt) {
    OpenWindow();
    device->With([](sim::CDeviceSimulator& sim) {
        sim.Faults().dropReplies = sim::CountRange::FirstN(1000);
        return 0;
    });
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        return device->With(
            [](sim::CDeviceSimulator& sim) { return sim.Counters().identityRequests > 0; });
    }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_NE(WaitForQuestionBox(), nullptr);

    clock.SetTimeOutsExpire(true);
    QMessageBox* failure = WaitForErrorBox();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text(), "Time out error(1)");
    EXPECT_EQ(OpenQuestionBox(), nullptr);  // closed as Continue: nothing runs to stop
    ClickOk(*failure);
    ASSERT_TRUE(WaitUntilIdle());

    // The failure, not the last step, until Rescan.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Status(), "Time out error(1)");
    Press(Rescan());
    EXPECT_EQ(Status(), "");

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
}

TEST_F(CloseGuardTest, TheSessionsEndIsAskedToWaitOrToldAsAStop) {
    OpenWindow();
    EXPECT_FALSE(window->OnSessionEnding(true));  // idle: the window goes with the session
    EXPECT_TRUE(window->isVisible());

    // A session manager that lets the window interact is asked to wait, and the question opens.
    StartUpdate();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(window->OnSessionEnding(true));
    QMessageBox* question = WaitForQuestionBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), kQuestion);

    // One that cannot wait: the update stops at once and says so, as Stop update does.
    EXPECT_FALSE(window->OnSessionEnding(false));
    QMessageBox* told = WaitForErrorBox();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(OpenQuestionBox(), nullptr);
    EXPECT_TRUE(told->text().startsWith("Update stopped.")) << told->text().toStdString();
    EXPECT_EQ(Status(), "Update stopped: the device's flash is incomplete.");
    ClickOk(*told);
    EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(SimFinished());
}

}  // namespace
}  // namespace ferd::test
