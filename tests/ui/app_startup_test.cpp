// Start-up: the copy's slot decides its caption, a 21st copy is refused before any window or MIDI
// service exists, and a lock folder that can't be had is told as such.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/instance_slot.h"
#include "tests/support/loopback_services.h"
#include "tests/support/test_clock.h"
#include "ui/qt/ferd_updator_app.h"
#include "ui/qt/ferd_updator_dlg.h"

namespace ferd::test {
namespace {

namespace fs = std::filesystem;

// Gives each test its own lock folder, so slots claimed by other tests or by real copies don't
// count. Tests adjust environment first, then call RunStartUp, which blocks until start-up returns
// and lets the test act on the window or box from inside.
class AppStartupTest : public ::testing::Test {
protected:
    AppStartupTest() {
        // mkdtemp replaces the X characters in place, so it needs this writable string rather than
        // a literal.
        std::string pattern = (fs::temp_directory_path() / "ferd-app-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        environment.lockFolder = folder;
        environment.clock = &clock;
        // Counts the calls, so that a test can prove a refused start-up never got as far as
        // creating a MIDI service.
        environment.midiServices = [this] {
            ++midiServicesCreated;
            return std::make_shared<CLoopbackServices>();
        };
    }
    ~AppStartupTest() override { fs::remove_all(folder); }

    // The slot another copy would get now: what start-up claimed stays taken.
    [[nodiscard]] int NextFreeSlot() const { return CInstanceSlot::ClaimLowest(folder).Number(); }

    // Runs start-up; whenever a top-level widget with objectName appears, hands it to act.
    int RunStartUp(const char* objectName, std::function<void(QWidget&)> act) {
        // InitInstance doesn't return while its window or box is open, so the test acts from a
        // timer that fires in the event loop running inside that call.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == objectName && widget->isVisible()) {
                    // Stopped before act runs, so a later tick can't hand over the same widget
                    // twice, even if act runs events itself.
                    poll.stop();
                    act(*widget);
                    return;
                }
            }
        });
        poll.start();
        return app.InitInstance(environment);
    }

    fs::path folder;
    CTestClock clock;
    AppEnvironment environment;
    int midiServicesCreated = 0;
    // Declared last and so destroyed first, while the clock that environment points to still
    // exists.
    CFerdUpdatorApp app;
};

TEST_F(AppStartupTest, FirstCopyRunsTheWindowWithThePlainCaption) {
    QString caption;
    const int exitCode = RunStartUp("updaterDialog", [&](QWidget& window) {
        // Read while the window is open; the test looks at the copy after start-up has returned.
        caption = window.windowTitle();
        // Closing the dialog is what lets RunStartUp return. The cast relies on the object name
        // having picked out the dialog.
        static_cast<QDialog&>(window).reject();
    });
    EXPECT_EQ(exitCode, 0);
    // The app member is still alive here and keeps its slot, so the lowest free number is 2, not
    // 1.
    EXPECT_EQ(NextFreeSlot(), 2) << "the window's copy holds slot 1 until it ends";
    EXPECT_EQ(caption, "VARO Pell System v3.00 Updater");
    EXPECT_EQ(midiServicesCreated, 1);
}

TEST_F(AppStartupTest, SecondCopyTakesSlotTwoAndSaysSoInItsCaption) {
    // Kept in a named variable so that slot 1 stays taken for the whole test; start-up must then
    // settle for 2.
    const CInstanceSlot first = CInstanceSlot::ClaimLowest(folder);
    ASSERT_EQ(first.Number(), 1);
    QString caption;
    const int exitCode = RunStartUp("updaterDialog", [&](QWidget& window) {
        caption = window.windowTitle();
        static_cast<QDialog&>(window).reject();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(NextFreeSlot(), 3) << "the window's copy holds slot 2 until it ends";
    EXPECT_EQ(caption, "VARO Pell System v3.00 Updater (2)");
}

TEST_F(AppStartupTest, TwentyFirstCopyIsRefusedWithoutAWindow) {
    // Holds every slot from 1 to kMaxInstances at once, which leaves none for the start-up below.
    std::vector<CInstanceSlot> running;
    for (int i = 0; i < kMaxInstances; ++i) {
        running.push_back(CInstanceSlot::ClaimLowest(folder));
        ASSERT_TRUE(running.back().IsHeld());
    }
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    const int exitCode = RunStartUp("refusalBox", [&](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        text = box.text();
        icon = box.icon();
        box.accept();
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(text, "It is forbidden to launch more than 20 instance of this application.");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(midiServicesCreated, 0);
    EXPECT_TRUE(running.back().IsHeld());  // the running copies keep their slots
    // Claims went from the lowest number up, so the last element holds kMaxInstances. Dropping it
    // frees just that slot, and the next claim must get it.
    running.pop_back();
    EXPECT_EQ(NextFreeSlot(), kMaxInstances) << "the refused copy holds no slot";
}

// A lock folder that can't be used is told with its path and what to do, not as too many copies.
TEST_F(AppStartupTest, ALockFolderThatCantBeUsedIsToldAsSuchWithWhatToDo) {
    // Lies inside the fixture's folder, so the destructor removes it too.
    const fs::path open = folder / "open";
    fs::create_directory(open);
    // Set explicitly because the umask usually takes bits away at creation, and the expected text
    // names mode 0777.
    fs::permissions(open, fs::perms::all);
    // Each case pairs a lock folder with fragments that the message must contain; the empty path
    // is the case where no folder was found.
    const std::pair<fs::path, std::vector<std::string>> cases[] = {
        {fs::path(), {"no lock folder can be found", "XDG_CACHE_HOME"}},
        {open,
         {"the lock folder " + open.string() + " is not private (mode 0777",
          "Remove it (rm -r '" + open.string() + "')"}},
    };
    for (const auto& [lockFolder, parts] : cases) {
        SCOPED_TRACE(lockFolder.string());
        // Replaces the fixture's usable folder; both cases go through the same app object, one
        // start-up after the other.
        environment.lockFolder = lockFolder;
        QString text;
        const int exitCode = RunStartUp("refusalBox", [&](QWidget& widget) {
            text = static_cast<QMessageBox&>(widget).text();
            static_cast<QMessageBox&>(widget).accept();
        });
        EXPECT_EQ(exitCode, 1);
        for (const std::string& part : parts) {
            EXPECT_TRUE(text.contains(QString::fromStdString(part))) << text.toStdString();
        }
    }
    // Checked after the loop, so it covers both refusals.
    EXPECT_EQ(midiServicesCreated, 0);
}

}  // namespace
}  // namespace ferd::test
