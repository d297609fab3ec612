// The updater window against the simulated device: its first state, the port lists, a whole
// update, the error boxes, and closing at any moment.
#include <pthread.h>

#include <QApplication>
#include <QShortcut>

#include "engine/string_table.h"
#include "tests/ui/window_fixture.h"
#include "ui/qt/about_dlg.h"

namespace ferd::test {
namespace {

const std::vector<bool> kAllEnabled{true, true, true, true, true};
const std::vector<bool> kAllDisabled{false, false, false, false, false};
const QString kCompleted = QStringLiteral("Version update completed.");

// "USB オーディオ デバイス", the Japanese preferred name, as a port reports it in UTF-8.
const std::string kJapaneseName =
    "USB \xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xAA "
    "\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9";

TEST_F(WindowTest, OpensEmptyWithProgressAtZero) {
    OpenWindow();
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Warning(), "");
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(Progress().minimum(), 0);
    EXPECT_EQ(Progress().maximum(), 100);
    EXPECT_EQ(Progress().value(), 0);
    EXPECT_EQ(ControlsEnabled(), kAllEnabled);
    EXPECT_FALSE(window->IsBusy());
}

TEST_F(WindowTest, CaptionCarriesTheInstanceNumberFromTheSecondCopyOn) {
    const std::pair<int, const char*> cases[] = {
        {1, "VARO Pell System v3.00 Updater"},
        {2, "VARO Pell System v3.00 Updater (2)"},
        {20, "VARO Pell System v3.00 Updater (20)"},
    };
    for (const auto& [instance, caption] : cases) {
        OpenWindow(instance);
        EXPECT_EQ(window->windowTitle(), caption) << instance;
    }
}

TEST_F(WindowTest, TabOrderFollowsTheTemplate) {
    OpenWindow();
    // The chain that Tab walks: widgets that take focus by tab, from Execute round to it again.
    QStringList order;
    QWidget* widget = &Execute();
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(window.get())) {
            order << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != &Execute());
    EXPECT_EQ(order.join(' '),
              "execute exit midiInList midiOutList chooseFirmware status rescan step");
}

struct PreselectionCase {
    int instance;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    int expectedOut;
    int expectedIn;
};

TEST_F(WindowTest, PreselectsThePreferredNamesOfItsInstance) {
    const PreselectionCase cases[] = {
        // The highest matching position wins, whatever the names' order in the table.
        {1, {"VARO Lyre Series", "Midi Through", "USB Audio Device"}, {kJapaneseName}, 2, 0},
        // Case and blanks count; with no match nothing is selected.
        {1, {"usb audio device", "USB Audio Device "}, {"VARO Lyre Series (1)"}, -1, -1},
        // Instance 3 prefers the names carrying " (3)", not the plain ones.
        {3,
         {"USB Audio Device", "USB Audio Device (3)", "VARO Lyre Series"},
         {kJapaneseName + " (3)", "VARO Lyre Series (2)"},
         1,
         0},
        {3, {"VARO Lyre Series (3)"}, {"USB Audio Device"}, 0, -1},
    };
    for (const PreselectionCase& c : cases) {
        auto services = std::make_shared<CLoopbackServices>();
        for (const auto& name : c.outputs) {
            services->AddOutput(name);
        }
        for (const auto& name : c.inputs) {
            services->AddInput(name);
        }
        window = std::make_unique<CFerdUpdatorDlg>(services, c.instance, clock,
                                                   WindowFirmware{.allowPlaceholder = true},
                                                   TestLockFolder());
        ASSERT_TRUE(WaitForPorts());
        EXPECT_EQ(MidiOut().currentIndex(), c.expectedOut) << c.outputs.front();
        EXPECT_EQ(MidiIn().currentIndex(), c.expectedIn) << c.inputs.front();
        // Entries keep the device order, so a position is a device index.
        ASSERT_EQ(MidiOut().count(), static_cast<int>(c.outputs.size()));
        for (int i = 0; i < MidiOut().count(); ++i) {
            EXPECT_EQ(MidiOut().itemText(i).toStdString(), c.outputs[static_cast<std::size_t>(i)]);
        }
    }
}

TEST_F(WindowTest, WholeUpdateThroughExecuteThenRescan) {
    OpenWindow();
    ASSERT_EQ(MidiOut().currentIndex(), 0);
    ASSERT_EQ(MidiIn().currentIndex(), 0);

    Press(Execute());
    EXPECT_TRUE(window->IsBusy());
    EXPECT_EQ(ControlsEnabled(), kAllDisabled);

    ASSERT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
    // Execute stays off until Rescan; the lists and Rescan are back.
    const std::vector<bool> completed{true, true, false, true, true};
    EXPECT_TRUE(WaitUntil([&] { return ControlsEnabled() == completed; }));
    // The worker lets the devices go after the controls are back, then is no longer busy.
    EXPECT_TRUE(WaitUntil([&] { return !window->IsBusy(); }));
    EXPECT_EQ(OpenErrorBox(), nullptr);
    EXPECT_TRUE(Step().startsWith("12/12")) << Step().toStdString();
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.Finished(); }));
    EXPECT_TRUE(device->With([](sim::CDeviceSimulator& sim) { return sim.FlashMatchesPlan(); }));
    // The ports stay open after an update.
    EXPECT_TRUE(device->Services()->IsOpen(device->OutputId()));
    EXPECT_TRUE(device->Services()->IsOpen(device->InputId()));

    // Rescan enables Execute and recomputes the preselection: a manual choice is lost.
    MidiOut().setCurrentIndex(-1);
    Press(Rescan());
    EXPECT_EQ(ControlsEnabled(), kAllEnabled);
    EXPECT_EQ(MidiOut().currentIndex(), 0);
}

TEST_F(WindowTest, SecondExecuteDuringAnUpdateSaysInProgressAndTheUpdateGoesOn) {
    OpenWindow();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        return device->With(
            [](sim::CDeviceSimulator& sim) { return sim.Counters().blocksWritten > 3; });
    }));

    // Execute is disabled, so command 1 arrives the only other way: straight to its handler.
    window->OnExecute();
    QMessageBox* box = OpenErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "In Progress.");
    EXPECT_TRUE(window->IsBusy());
    ClickOk(*box);

    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
}

struct ErrorCase {
    const char* name;
    void (*arrange)(WindowTest&, CSimulatedDevice&, CTestClock&);
    const char* text;
    bool fromWorker;  // shown by the update (controls stay locked until the box closes)
};

TEST_F(WindowTest, ErrorBoxesTellWhatWentWrongAndUnlockTheControls) {
    const ErrorCase cases[] = {
        {"output port gone",
         [](WindowTest&, CSimulatedDevice& d, CTestClock&) {
             d.Services()->SetPresent(d.OutputId(), false);
         },
         "Can't open MIDI Out device.\n\nThe port is not there (any more): is the device "
         "plugged in and powered?",
         false},
        {"input port gone",
         [](WindowTest&, CSimulatedDevice& d, CTestClock&) {
             d.Services()->SetPresent(d.InputId(), false);
         },
         "Can't open MIDI In device.\n\nThe port is not there (any more): is the device "
         "plugged in and powered?",
         false},
        {"no identity reply, the request sent again after each silence",
         [](WindowTest&, CSimulatedDevice& d, CTestClock& testClock) {
             d.With([](sim::CDeviceSimulator& sim) {
                 sim.Faults().dropReplies = sim::CountRange::FirstN(1000);
                 return 0;
             });
             testClock.SetTimeOutsExpire(true);
         },
         "Time out error(1)", true},
        {"not in update mode",
         [](WindowTest&, CSimulatedDevice& d, CTestClock&) {
             d.With([](sim::CDeviceSimulator& sim) {
                 sim.Faults().notInUpdateMode = true;
                 return 0;
             });
         },
         "Please set the Version update mode.", true},
        {"seven erase errors: the flash is incomplete",
         [](WindowTest&, CSimulatedDevice& d, CTestClock&) {
             d.With([](sim::CDeviceSimulator& sim) {
                 sim.Faults().failErases = sim::CountRange::FirstN(7);
                 return 0;
             });
         },
         "Transfer error occurred.\n\nThe device's flash is incomplete. Do not power it off; run "
         "the update again.",
         true},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        device = std::make_unique<CSimulatedDevice>();
        clock.SetTimeOutsExpire(false);
        OpenWindow();
        c.arrange(*this, *device, clock);

        QTest::mouseClick(&Execute(), Qt::LeftButton);
        QMessageBox* box = WaitForErrorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->windowTitle(), "Error");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        if (c.fromWorker) {
            EXPECT_EQ(ControlsEnabled(), kAllDisabled);  // unlocked only once the box is closed
        }
        ClickOk(*box);
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(WaitUntil([&] { return ControlsEnabled() == kAllEnabled; }));
        if (c.fromWorker) {
            // The status line keeps the failure's text, not the step it stopped at.
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(Status(), text.left(text.indexOf(QStringLiteral("\n\n"))));
        }
    }
}

// Placeholder images are never written unless the window was started with the flag for it: the
// firmware line says so from the start, and Execute explains, in words for someone who started
// the window from a menu, instead of opening a port.
TEST_F(WindowTest, PlaceholderFirmwareIsRefusedUnlessAllowed) {
    window = std::make_unique<CFerdUpdatorDlg>(device->Services(), 1, clock, WindowFirmware{},
                                               TestLockFolder());
    window->show();
    ASSERT_TRUE(WaitForPorts());
    if (!CFirmwareSet::BuiltIn()->IsPlaceholder()) {
        GTEST_SKIP() << "this build carries real firmware";
    }
    EXPECT_TRUE(FirmwareLine().startsWith("Firmware: built-in placeholder (for testing only)\n"))
        << FirmwareLine().toStdString();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    QMessageBox* box = WaitForErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("This program carries no device firmware, only test images"))
        << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("with Firmware..."));
    // Nothing a desktop user cannot act on: no option or build flag.
    EXPECT_FALSE(box->text().contains("--")) << box->text().toStdString();
    EXPECT_FALSE(box->text().contains("-D")) << box->text().toStdString();
    ClickOk(*box);
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(device->Services()->OpenCount(device->OutputId()), 0);
    EXPECT_EQ(
        device->With([](sim::CDeviceSimulator& sim) { return sim.Counters().messagesReceived; }),
        0u);
    EXPECT_EQ(ControlsEnabled(), kAllEnabled);
}

TEST_F(WindowTest, OutputStaysOpenWhenTheInputFailsAndTheNextExecuteReopensIt) {
    OpenWindow();
    device->Services()->SetPresent(device->InputId(), false);
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    QMessageBox* box = WaitForErrorBox();
    ASSERT_NE(box, nullptr);
    ClickOk(*box);
    EXPECT_TRUE(device->Services()->IsOpen(device->OutputId()));
    EXPECT_EQ(device->Services()->OpenCount(device->OutputId()), 1);

    device->Services()->SetPresent(device->InputId(), true);
    Press(Execute());
    EXPECT_EQ(device->Services()->OpenCount(device->OutputId()), 2);
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
}

// While it lives, threads get a stack far larger than the address space: none can be started.
class CThreadsCannotStart {
public:
    CThreadsCannotStart() {
        pthread_getattr_default_np(&m_Saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~CThreadsCannotStart() {
        pthread_setattr_default_np(&m_Saved);
        pthread_attr_destroy(&m_Saved);
    }
    CThreadsCannotStart(const CThreadsCannotStart&) = delete;
    CThreadsCannotStart& operator=(const CThreadsCannotStart&) = delete;

private:
    pthread_attr_t m_Saved;
};

TEST_F(WindowTest, AWorkerThatCannotStartIsToldAndTheControlsUnlock) {
    OpenWindow();
    {
        CThreadsCannotStart noThreads;
        Press(Execute());
    }
    QMessageBox* box = OpenErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Can't start the update.");
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(ControlsEnabled(), kAllEnabled);
    ClickOk(*box);

    // Nothing is left half-done: the next Execute runs a whole update.
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
}

// A failure's box ends the update: closing then goes at once, and releases the worker.
TEST_F(WindowTest, ClosingWhileTheUpdateShowsAnErrorBoxReleasesTheWorker) {
    OpenWindow();
    device->With([](sim::CDeviceSimulator& sim) {
        sim.Faults().dropReplies = sim::CountRange::FirstN(1000);
        return 0;
    });
    clock.SetTimeOutsExpire(true);
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    ASSERT_NE(WaitForErrorBox(), nullptr);

    window->reject();
    EXPECT_EQ(OpenErrorBox(), nullptr);
    window.reset();
}

TEST_F(WindowTest, ClosingWhileTheAboutBoxIsOpenDuringAnUpdate) {
    OpenWindow();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    window->OnAbout();
    ASSERT_NE(OpenAboutBox(), nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return device->With(
            [](sim::CDeviceSimulator& sim) { return sim.Counters().blocksWritten > 2; });
    }));
    // The question comes over the About box; Stop update closes both once the stop is told.
    window->reject();
    QMessageBox* question = WaitForQuestionBox();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->findChild<QPushButton*>("stopUpdate"), Qt::LeftButton);
    QMessageBox* told = WaitForErrorBox();
    ASSERT_NE(told, nullptr);
    ClickOk(*told);
    EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(OpenAboutBox(), nullptr);
    window.reset();
}

TEST_F(WindowTest, AboutBoxShowsTheProductLineWithoutTheInstanceNumber) {
    OpenWindow(2);
    // Where the window menu can't be extended, the item is in the window's own menu.
    auto* item = window->findChild<QAction*>("aboutAction");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "About VARO Pell Updater(&A)...");
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);

    for (int way = 0; way < 2; ++way) {
        item->trigger();
        QDialog* about = OpenAboutBox();
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), "About Pell Updater");
        auto* version = about->findChild<QLineEdit*>("version");
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), "VARO Pell System v3.00 Updater");
        EXPECT_TRUE(version->isReadOnly());
        EXPECT_TRUE(about->isModal());
        if (way == 0) {
            QTest::mouseClick(about->findChild<QPushButton*>("ok"), Qt::LeftButton);
        } else {
            QTest::keyClick(about, Qt::Key_Escape);
        }
        EXPECT_FALSE(about->isVisible());
    }
    EXPECT_EQ(window->windowTitle(), "VARO Pell System v3.00 Updater (2)");
}

TEST_F(WindowTest, AnUpdateGoesOnBehindTheAboutBox) {
    OpenWindow();
    QTest::mouseClick(&Execute(), Qt::LeftButton);
    window->OnAbout();
    QDialog* about = OpenAboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(WaitForStatus(kCompleted)) << Status().toStdString();
    EXPECT_EQ(OpenAboutBox(), about) << "still open";
}

}  // namespace
}  // namespace ferd::test
