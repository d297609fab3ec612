// The Windows updater window in this process under Wine, against the in-process simulator: it
// opens as designed, runs a whole update, shows and closes its error boxes, opens the About box
// from the system menu, closes at any moment with the worker ending, and two copies take slots 1
// and 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/instance_slot.h"
#include "tests/ui/win32/window_driver.h"
#include "ui/dialog_templates.h"
#include "ui/win32/wide_text.h"

namespace ferd::win32::test {
namespace {

namespace dlg = updater_dialog;
using ferd::test::CSimulatedDevice;
using ferd::test::CTestClock;

constexpr const char* kJapaneseName =
    "USB \xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x87\xE3\x82\xA3\xE3"
    "\x82\xAA \xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9";
constexpr const char* kCompleted = "Version update completed.";

// The five controls that an update locks.
std::vector<bool> ControlsEnabled(HWND window) {
    std::vector<bool> enabled;
    for (const ControlTemplate& c :
         {dlg::kMidiInList, dlg::kMidiOutList, dlg::kExecute, dlg::kRescan, dlg::kChooseFirmware}) {
        enabled.push_back(ItemEnabled(window, c.id));
    }
    return enabled;
}
const std::vector<bool> kAllEnabled(5, true);
const std::vector<bool> kAllDisabled(5, false);

int ProgressPos(HWND window) {
    return static_cast<int>(::SendDlgItemMessageW(window, dlg::kProgress.id, PBM_GETPOS, 0, 0));
}

class WindowsWindowTest : public ::testing::Test {
protected:
    CTestClock clock;
    std::unique_ptr<CSimulatedDevice> device = std::make_unique<CSimulatedDevice>();
};

TEST_F(WindowsWindowTest, OpensAsDesignedFromTheGeneratedTemplate) {
    CWindowRun run(device->Services(), clock);
    HWND window = run.Window();
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(WindowText(window), "VARO Pell System v3.00 Updater");
    EXPECT_EQ(ItemText(window, dlg::kStatus.id), "");
    EXPECT_EQ(ItemText(window, dlg::kStep.id), "");
    EXPECT_EQ(ProgressPos(window), 0);
    PBRANGE range{};
    ::SendDlgItemMessageW(window, dlg::kProgress.id, PBM_GETRANGE, FALSE,
                          reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(ControlsEnabled(window), kAllEnabled);
    EXPECT_EQ(ListEntries(window, dlg::kMidiOutList.id),
              std::vector<std::string>{"VARO Lyre Series"});
    EXPECT_EQ(ListSelection(window, dlg::kMidiOutList.id), 0);
    EXPECT_EQ(ListSelection(window, dlg::kMidiInList.id), 0);
    EXPECT_EQ(ItemText(window, dlg::kExecute.id), "Execute");
    EXPECT_EQ(ItemText(window, dlg::kRescan.id), "Rescan Device");
    EXPECT_EQ(ItemText(window, dlg::kFirmware.id).rfind("Firmware: ", 0), 0u)
        << ItemText(window, dlg::kFirmware.id);

    // Every control stands where the layout puts it: the resource was generated from the table.
    for (const ControlTemplate& c : dlg::kControls) {
        if (c.id == 0) {
            continue;
        }
        SCOPED_TRACE(c.id);
        // Each of the four numbers converted on its own, as the dialog manager places controls.
        RECT units{c.rect.x, c.rect.y, c.rect.cx, c.rect.cy};
        ASSERT_NE(::MapDialogRect(window, &units), 0);
        const RECT expected{units.left, units.top, units.left + units.right,
                            units.top + units.bottom};
        HWND control = ::GetDlgItem(window, c.id);
        ASSERT_NE(control, nullptr);
        RECT actual{};
        ::GetWindowRect(control, &actual);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
        if (c.kind != ControlKind::DropDownList) {  // closed, a list is one line high
            EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);
        }
    }

    // Tab walks the controls in the layout's order, from Execute round to it again.
    std::vector<int> order;
    HWND execute = ::GetDlgItem(window, dlg::kExecute.id);
    HWND control = execute;
    do {
        order.push_back(::GetDlgCtrlID(control));
        control = ::GetNextDlgTabItem(window, control, FALSE);
    } while (control != nullptr && control != execute && order.size() < 20);
    EXPECT_EQ(order, (std::vector<int>{dlg::kExecute.id, dlg::kExit.id, dlg::kMidiInList.id,
                                       dlg::kMidiOutList.id, dlg::kChooseFirmware.id,
                                       dlg::kStatus.id, dlg::kRescan.id, dlg::kStep.id}));

    // The system menu ends with the About item.
    HMENU menu = ::GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    wchar_t item[64] = {};
    ASSERT_GT(::GetMenuStringW(menu, dlg::kAboutCommand, item, 64, MF_BYCOMMAND), 0);
    EXPECT_EQ(Narrow(item), "About VARO Pell Updater(&A)...");
}

TEST_F(WindowsWindowTest, ExecuteRunsAWholeUpdateWithTheFlashVerified) {
    // The first preferred name, as a Japanese system names a USB MIDI device.
    device = std::make_unique<CSimulatedDevice>(sim::SimulatorConfig{}, kJapaneseName);
    CWindowRun run(device->Services(), clock);
    HWND window = run.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ListEntries(window, dlg::kMidiOutList.id), std::vector<std::string>{kJapaneseName});
    ASSERT_EQ(ListSelection(window, dlg::kMidiOutList.id), 0);
    ASSERT_EQ(ListSelection(window, dlg::kMidiInList.id), 0);

    Click(window, dlg::kExecute.id);
    ASSERT_TRUE(WaitFor([&] { return ItemText(window, dlg::kStatus.id) == kCompleted; }))
        << ItemText(window, dlg::kStatus.id);
    // Execute stays off until Rescan; the lists and Rescan are back.
    const std::vector<bool> completed{true, true, false, true, true};
    EXPECT_TRUE(WaitFor([&] { return ControlsEnabled(window) == completed; }));
    EXPECT_TRUE(WaitFor([&] { return !run.IsBusy(); }));
    EXPECT_EQ(FindOwnedDialog(run.GuiThread(), window), nullptr);
    EXPECT_EQ(ItemText(window, dlg::kStep.id).rfind("12/12", 0), 0u)
        << ItemText(window, dlg::kStep.id);
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.Finished(); }));
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));

    // What a user sees after the update, with the Japanese name in the lists.
    EXPECT_TRUE(SaveScreenshot(window, FERD_SCREENSHOT_PATH)) << FERD_SCREENSHOT_PATH;

    // Rescan enables Execute again.
    Click(window, dlg::kRescan.id);
    EXPECT_TRUE(WaitFor([&] { return ControlsEnabled(window) == kAllEnabled; }));
}

struct ErrorCase {
    const char* name;
    void (*arrange)(CSimulatedDevice&);
    const char* text;
    bool fromWorker;  // shown by the update: the controls stay locked until the box closes
};

TEST_F(WindowsWindowTest, AnErrorBoxAppearsAndClosesAndTheControlsUnlock) {
    const ErrorCase cases[] = {
        {"not in update mode",
         [](CSimulatedDevice& d) {
             d.With([](sim::CDeviceSimulator& sim) {
                 sim.Faults().notInUpdateMode = true;
                 return 0;
             });
         },
         "Please set the Version update mode.", true},
        {"input port gone",
         [](CSimulatedDevice& d) { d.Services()->SetPresent(d.InputId(), false); },
         "Can't open MIDI In device.\n\nThe port is not there (any more): is the device "
         "plugged in and powered?",
         false},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<CSimulatedDevice>();
        CWindowRun run(device->Services(), clock);
        HWND window = run.Window();
        ASSERT_NE(window, nullptr);
        c.arrange(*device);

        Click(window, dlg::kExecute.id);
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = FindOwnedDialog(run.GuiThread(), window)); }));
        EXPECT_EQ(WindowText(box), "Error");
        EXPECT_EQ(BoxText(box), c.text);
        EXPECT_EQ(::IsWindowEnabled(window), 0);  // the window takes no input meanwhile
        if (c.fromWorker) {
            EXPECT_EQ(ControlsEnabled(window), kAllDisabled);
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return FindOwnedDialog(run.GuiThread(), window) == nullptr; }));
        EXPECT_TRUE(WaitFor([&] { return !run.IsBusy(); }));
        EXPECT_TRUE(WaitFor([&] { return ControlsEnabled(window) == kAllEnabled; }));
    }
}

TEST_F(WindowsWindowTest, AboutBoxFromTheSystemMenuShowsTheProductLineAndCloses) {
    CWindowRun run(device->Services(), clock, 2);
    HWND window = run.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(window), "VARO Pell System v3.00 Updater (2)");

    ::PostMessageW(window, WM_SYSCOMMAND, dlg::kAboutCommand, 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = FindOwnedDialog(run.GuiThread(), window)); }));
    EXPECT_EQ(WindowText(about), about_dialog::kCaption);
    // Without the instance number, whatever the copy.
    EXPECT_EQ(ItemText(about, about_dialog::kVersion.id), about_dialog::kProductLine);
    EXPECT_EQ(ItemText(about, about_dialog::kNotice.id).rfind("FerdUpdator ", 0), 0u);
    // The window's firmware line, cut to the box's width.
    EXPECT_EQ(ItemText(about, about_dialog::kFirmware.id).rfind("Firmware: ", 0), 0u);
    EXPECT_NE(ItemText(about, about_dialog::kFirmware.id).find("\nStamp: "), std::string::npos);
    // Centred over the window.
    RECT outer{};
    RECT inner{};
    ::GetWindowRect(window, &outer);
    ::GetWindowRect(about, &inner);
    EXPECT_NEAR((outer.left + outer.right) / 2, (inner.left + inner.right) / 2, 2);

    ::PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(WaitFor([&] { return FindOwnedDialog(run.GuiThread(), window) == nullptr; }));
    EXPECT_FALSE(run.WaitEnded(std::chrono::milliseconds(0)));  // the window stays
    EXPECT_NE(::IsWindowEnabled(window), 0);
}

constexpr const char* kQuestionText =
    "An update is running. If you stop it now, the device's flash is left incomplete: run the "
    "update again before you switch the device off.";
constexpr const char* kStoppedText =
    "Update stopped.\n\nThe device's flash is incomplete. Do not power it off; run the update "
    "again.";

// Starts an update and lets it write a few blocks; with drop, the device then answers nothing
// more, so that the worker waits for a reply (and never times out on its own).
void StartUpdate(HWND window, CSimulatedDevice& d, bool drop) {
    Click(window, dlg::kExecute.id);
    ASSERT_TRUE(WaitFor([&] { return !ItemEnabled(window, dlg::kExecute.id); }));
    ASSERT_TRUE(WaitFor([&] {
        return d.With([](sim::CDeviceSimulator& sim) { return sim.Counters().blocksWritten; }) > 2;
    }));
    if (drop) {
        d.With([](sim::CDeviceSimulator& sim) {
            sim.Faults().dropReplies = sim::CountRange::FirstN(1000000);
            return 0;
        });
    }
}

HWND WaitForQuestion(const CWindowRun& run, HWND window) {
    HWND question = nullptr;
    (void)WaitFor([&] {
        return (question = FindOwnedDialog(run.GuiThread(), window,
                                           stop_question_dialog::kCaption)) != nullptr;
    });
    return question;
}

// Stop update in the question, then OK in the box that tells the stop: the window closes.
void StopAndClose(CWindowRun& run, HWND window, HWND question) {
    ::PostMessageW(question, WM_COMMAND, MAKEWPARAM(stop_question_dialog::kStop.id, BN_CLICKED), 0);
    HWND told = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (told = FindOwnedDialog(run.GuiThread(), window, "Error")); }));
    EXPECT_EQ(BoxText(told), kStoppedText);
    EXPECT_EQ(ItemText(window, dlg::kStatus.id),
              "Update stopped: the device's flash is incomplete.");
    EXPECT_FALSE(run.WaitEnded(std::chrono::milliseconds(0)));  // until the box is closed
    ::PostMessageW(told, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(run.WaitEnded()) << "the window did not close";
}

TEST_F(WindowsWindowTest, EscDuringAnUpdateAsksAndContinueKeepsItGoing) {
    // Every answer a little late: the update lasts long enough to be asked about.
    device->With([](sim::CDeviceSimulator& sim) {
        sim.Faults().delayReplies = sim::CountRange::FirstN(1000000);
        sim.Faults().delayBy = std::chrono::milliseconds(3);
        return 0;
    });
    CWindowRun run(device->Services(), clock);
    HWND window = run.Window();
    ASSERT_NE(window, nullptr);
    StartUpdate(window, *device, false);
    ASSERT_FALSE(HasFatalFailure());

    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    HWND question = WaitForQuestion(run, window);
    ASSERT_NE(question, nullptr);
    namespace q = stop_question_dialog;
    EXPECT_EQ(ItemText(question, q::kText.id), kQuestionText);
    EXPECT_EQ(ItemText(question, q::kContinue.id), "Continue");
    EXPECT_EQ(ItemText(question, q::kStop.id), "Stop update");
    EXPECT_NE(::IsWindowVisible(::GetDlgItem(question, q::kStop.id)), 0);
    // Continue is the default button: Enter chooses it, as Esc does.
    EXPECT_EQ(LOWORD(::SendMessageW(question, DM_GETDEFID, 0, 0)), q::kContinue.id);
    EXPECT_EQ(::IsWindowEnabled(window), 0);  // the window takes no input meanwhile

    // What a user sees when closing during an update, once every button of the box is drawn (a
    // picture only: nothing is measured against this pause).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(SaveScreenshot(question, FERD_QUESTION_SCREENSHOT_PATH))
        << FERD_QUESTION_SCREENSHOT_PATH;

    ::PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return ItemText(window, dlg::kStatus.id) == kCompleted; }))
        << ItemText(window, dlg::kStatus.id);
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
    EXPECT_EQ(ItemText(window, dlg::kOverall.id).rfind("Whole update: 100%, ", 0), 0u)
        << ItemText(window, dlg::kOverall.id);
    EXPECT_FALSE(run.WaitEnded(std::chrono::milliseconds(0)));

    // Nothing runs any more: Esc closes at once.
    EXPECT_TRUE(WaitFor([&] { return !run.IsBusy(); }));
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    EXPECT_TRUE(run.WaitEnded());
}

TEST_F(WindowsWindowTest, TheSessionsEndWaitsForTheAnswerOrStopsTheUpdate) {
    CWindowRun run(device->Services(), clock);
    HWND window = run.Window();
    ASSERT_NE(window, nullptr);
    // Idle, the session may end.
    EXPECT_NE(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 0);
    StartUpdate(window, *device, true);
    ASSERT_FALSE(HasFatalFailure());

    // Asked to wait, and the question opens once the system's message is answered.
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 0);
    ASSERT_NE(WaitForQuestion(run, window), nullptr);
    // It ends all the same: the update stops and says so.
    ::PostMessageW(window, WM_ENDSESSION, TRUE, 0);
    HWND told = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (told = FindOwnedDialog(run.GuiThread(), window, "Error")); }));
    EXPECT_EQ(BoxText(told), kStoppedText);
    EXPECT_EQ(FindOwnedDialog(run.GuiThread(), window, stop_question_dialog::kCaption), nullptr);
    ::PostMessageW(told, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(run.WaitEnded());
    EXPECT_FALSE(device->With([](sim::CDeviceSimulator& sim) { return sim.Finished(); }));
}

// Exit, Esc and the close box during an update ask first; Stop update ends it, says so, and the
// window closes with every box once that is read. A failure's box ends the update: the close box
// then closes at once.
struct CloseCase {
    const char* name;
    // Brings the window into the state that the close meets.
    void (*arrange)(HWND window, DWORD guiThread, CSimulatedDevice& device);
    // How the user closes it.
    void (*close)(HWND window);
    bool asks;
};

TEST_F(WindowsWindowTest, ClosingDuringAnUpdateEndsItAndTheWorker) {
    const auto startUpdate = [](HWND window, DWORD, CSimulatedDevice& d) {
        StartUpdate(window, d, true);
    };
    const CloseCase cases[] = {
        {"Exit while the worker waits for a reply", startUpdate,
         [](HWND window) { Click(window, dlg::kExit.id); }, true},
        {"Esc while the worker waits for a reply", startUpdate,
         [](HWND window) { ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }, true},
        {"the close box while the worker's error box is open",
         [](HWND window, DWORD guiThread, CSimulatedDevice& d) {
             d.With([](sim::CDeviceSimulator& sim) {
                 sim.Faults().notInUpdateMode = true;
                 return 0;
             });
             Click(window, dlg::kExecute.id);
             ASSERT_TRUE(WaitFor([&] { return FindOwnedDialog(guiThread, window) != nullptr; }));
         },
         [](HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }, false},
        {"the close box while the About box is open during an update",
         [](HWND window, DWORD guiThread, CSimulatedDevice& d) {
             StartUpdate(window, d, true);
             ::PostMessageW(window, WM_SYSCOMMAND, dlg::kAboutCommand, 0);
             ASSERT_TRUE(WaitFor([&] { return FindOwnedDialog(guiThread, window) != nullptr; }));
         },
         [](HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }, true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<CSimulatedDevice>();
        auto run = std::make_unique<CWindowRun>(device->Services(), clock);
        HWND window = run->Window();
        ASSERT_NE(window, nullptr);
        c.arrange(window, run->GuiThread(), *device);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        c.close(window);
        if (c.asks) {
            HWND question = WaitForQuestion(*run, window);
            ASSERT_NE(question, nullptr);
            StopAndClose(*run, window, question);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        // The window's thread ends: the dialog, its boxes and its object are gone, the worker
        // was joined.
        ASSERT_TRUE(run->WaitEnded()) << "the window did not close";
        EXPECT_EQ(::IsWindow(window), 0);
        EXPECT_FALSE(device->Services()->IsOpen(device->OutputId()));
        EXPECT_FALSE(device->Services()->IsOpen(device->InputId()));
        EXPECT_FALSE(device->With([](sim::CDeviceSimulator& sim) { return sim.Finished(); }));
        run.reset();
    }
}

TEST_F(WindowsWindowTest, RescanShowsTheDeviceFound) {
    CWindowRun run(device->Services(), clock);
    HWND window = run.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ItemText(window, dlg::kDevice.id), "");
    Click(window, dlg::kRescan.id);
    EXPECT_TRUE(WaitFor([&] {
        return ItemText(window, dlg::kDevice.id) == "Device 6E 00 00 00, model 6E, software 1000";
    })) << ItemText(window, dlg::kDevice.id);
    EXPECT_EQ(
        device->With([](sim::CDeviceSimulator& sim) { return sim.Counters().messagesReceived; }),
        1u);
}

// With all 20 slots taken, a 21st copy says so in a box of its own and never opens its window.
TEST_F(WindowsWindowTest, ATwentyFirstCopyIsRefusedWithoutAWindow) {
    std::vector<CInstanceSlot> taken;
    for (int i = 0; i < kMaxInstances; ++i) {
        taken.push_back(CInstanceSlot::ClaimLowest({}));
        ASSERT_TRUE(taken.back().IsHeld());
    }
    const auto refused = CWindowRun::ThroughStartup(device->Services(), clock);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindOwnedDialog(refused->GuiThread(), nullptr)); }));
    EXPECT_EQ(BoxText(box), "It is forbidden to launch more than 20 instance of this application.");
    EXPECT_EQ(WindowText(box), "FerdUpdator");
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(refused->WaitEnded());
    EXPECT_FALSE(device->Services()->IsOpen(device->OutputId()));
}

TEST_F(WindowsWindowTest, TwoCopiesTakeSlotsOneAndTwo) {
    auto both = std::make_shared<CLoopbackServices>();
    CSimulatedDevice plain(both, {}, "USB Audio Device");
    CSimulatedDevice second(both, {}, "USB Audio Device (2)");

    const auto first = CWindowRun::ThroughStartup(both, clock);
    HWND one = first->Window();
    ASSERT_NE(one, nullptr);
    const auto next = CWindowRun::ThroughStartup(both, clock);
    HWND two = next->Window();
    ASSERT_NE(two, nullptr);

    EXPECT_EQ(WindowText(one), InstanceSlotName(1));
    EXPECT_EQ(WindowText(two), InstanceSlotName(2));
    EXPECT_EQ(WindowText(two), "VARO Pell System v3.00 Updater (2)");
    // Each preselects the names that carry its number.
    EXPECT_EQ(ListSelection(one, dlg::kMidiOutList.id), 0);
    EXPECT_EQ(ListSelection(two, dlg::kMidiOutList.id), 1);
    EXPECT_EQ(ListSelection(two, dlg::kMidiInList.id), 1);
}

}  // namespace
}  // namespace ferd::win32::test
