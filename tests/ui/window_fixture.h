// What the window tests share: a window over a simulated device, and ways to find its controls
// and wait for its boxes while the GUI thread keeps running.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/support/simulated_device.h"
#include "tests/support/test_clock.h"
#include "tests/ui/test_lock_folder.h"
#include "ui/qt/ferd_updator_dlg.h"
#include "ui/window_texts.h"

namespace ferd::test {

// How long a test lets the window work before it calls the window stuck. A guard against hangs
// only: nothing is measured against it.
inline constexpr int kPatienceMs = 120000;

// Turns the GUI thread's event loop until pred holds or patience runs out; false then. Unlike a
// sleep-and-poll wait, the loop runs each queued display operation as soon as it is posted.
template <typename Pred>
[[nodiscard]] bool WaitUntil(Pred pred, int patienceMs = kPatienceMs) {
    if (pred()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred()) {
            loop.quit();
        }
    });
    poll.start(2);
    QTimer::singleShot(patienceMs, &loop, &QEventLoop::quit);
    loop.exec();
    return pred();
}

class WindowTest : public ::testing::Test {
protected:
    ~WindowTest() override { window.reset(); }

    CFerdUpdatorDlg& OpenWindow(int instance = 1) {
        window = std::make_unique<CFerdUpdatorDlg>(device->Services(), instance, clock,
                                                   WindowFirmware{.allowPlaceholder = true},
                                                   TestLockFolder());
        window->show();
        EXPECT_TRUE(WaitForPorts());
        return *window;
    }
    // The port lists have come from the port job thread, or the ports are open: the status
    // line tells a listing or an open for as long as it runs.
    [[nodiscard]] bool WaitForPorts() {
        const QString listing = QString::fromStdString(ListingPortsText());
        const QString opening = QString::fromStdString(OpeningPortsText());
        return WaitUntil([&] {
            const QString status = Status();
            return status != listing && status != opening;
        });
    }

    template <typename Widget>
    Widget& Control(const char* name) {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            ADD_FAILURE() << "no control " << name;
            throw std::runtime_error(name);
        }
        return *widget;
    }
    QPushButton& Execute() { return Control<QPushButton>("execute"); }
    QPushButton& Rescan() { return Control<QPushButton>("rescan"); }
    QComboBox& MidiIn() { return Control<QComboBox>("midiInList"); }
    QComboBox& MidiOut() { return Control<QComboBox>("midiOutList"); }
    QString Status() { return Control<QLineEdit>("status").text(); }
    QString Step() { return Control<QLineEdit>("step").text(); }
    QProgressBar& Progress() { return Control<QProgressBar>("progress"); }
    QPushButton& ChooseFirmware() { return Control<QPushButton>("chooseFirmware"); }
    QString FirmwareLine() { return Control<QLabel>("firmware").text(); }
    QString Warning() { return Control<QLabel>("warning").text(); }
    QString Device() { return Control<QLabel>("device").text(); }
    QString Overall() { return Control<QLabel>("overall").text(); }
    // The device line tells an ask of the device for as long as it waits for the answer.
    bool Asking() { return Device() == QString::fromStdString(AskingDeviceText()); }

    // The five controls that an update locks, in the order they unlock.
    [[nodiscard]] std::vector<bool> ControlsEnabled() {
        return {MidiIn().isEnabled(), MidiOut().isEnabled(), Execute().isEnabled(),
                Rescan().isEnabled(), ChooseFirmware().isEnabled()};
    }

    // The open error box, waiting for it to appear; null when none came.
    QMessageBox* WaitForErrorBox() {
        QMessageBox* box = nullptr;
        (void)WaitUntil([&] {
            box = OpenErrorBox();
            return box != nullptr;
        });
        return box;
    }
    QMessageBox* OpenErrorBox() {
        for (auto* box : window->findChildren<QMessageBox*>(QStringLiteral("errorBox"))) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }
    void ClickOk(QMessageBox& box) {
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    }

    // The question before a running update is stopped, waiting for it; null when none came.
    QMessageBox* WaitForQuestionBox() {
        (void)WaitUntil([&] { return OpenQuestionBox() != nullptr; });
        return OpenQuestionBox();
    }
    QMessageBox* OpenQuestionBox() { return VisibleChild<QMessageBox>("questionBox"); }
    // The About box while it is open; null otherwise.
    QDialog* OpenAboutBox() { return VisibleChild<QDialog>("aboutDialog"); }
    // A box closed with delete-on-close lingers hidden until its deletion: only a shown one
    // counts.
    template <typename Box>
    Box* VisibleChild(const char* name) {
        for (auto* box : window->findChildren<Box*>(QString::fromLatin1(name))) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }
    [[nodiscard]] bool WaitForBlocks(std::uint32_t count) {
        return WaitUntil([&] {
            return device->With([count](sim::CDeviceSimulator& sim) {
                return sim.Counters().blocksWritten > count;
            });
        });
    }

    // Presses a button whose listing or open runs off the GUI thread, and lets that end.
    void Press(QPushButton& button) {
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_TRUE(WaitForPorts());
    }

    bool WaitForStatus(const QString& text) {
        return WaitUntil([&] { return Status() == text; });
    }
    bool WaitUntilIdle() {
        return WaitUntil([&] { return !window->IsBusy(); });
    }

    CTestClock clock;
    std::unique_ptr<CSimulatedDevice> device = std::make_unique<CSimulatedDevice>();
    std::unique_ptr<CFerdUpdatorDlg> window;
};

}  // namespace ferd::test
