// What the Windows window's tests share: the window on a GUI thread of its own in this process,
// over a simulated device, and a user on the test's thread who reads and presses its controls
// through their messages, as the trial by hand did.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/simulated_device.h"
#include "tests/support/test_clock.h"
#include "ui/updater_controller.h"
#include "ui/win32/ferd_updator_app.h"
#include "ui/win32/ferd_updator_dlg.h"
#include "ui/win32/windows_api.h"

namespace ferd::win32::test {

// How long a test lets the window work before it calls it stuck. A guard against hangs only:
// nothing is measured against it.
inline constexpr std::chrono::seconds kPatience{60};

// Polls pred on the test's thread (the window runs on its own) until it holds or patience runs
// out; false then.
[[nodiscard]] bool WaitFor(const std::function<bool()>& pred,
                           std::chrono::milliseconds patience = kPatience);

// A dialog window's texts and states, read from another thread.
[[nodiscard]] std::string WindowText(HWND window);
[[nodiscard]] std::string ItemText(HWND dialog, int id);
[[nodiscard]] bool ItemEnabled(HWND dialog, int id);
[[nodiscard]] std::vector<std::string> ListEntries(HWND dialog, int id);
[[nodiscard]] int ListSelection(HWND dialog, int id);
// Presses a button as a click would.
void Click(HWND dialog, int id);

// A dialog-class window (a message box, the About box) of the GUI thread owned by owner.
[[nodiscard]] HWND FindOwnedDialog(DWORD guiThread, HWND owner);
// The same, with that caption.
[[nodiscard]] HWND FindOwnedDialog(DWORD guiThread, HWND owner, const std::string& caption);
// A message box's text.
[[nodiscard]] std::string BoxText(HWND box);

// Writes what the screen shows of the window into a PNG file; false when it cannot.
bool SaveScreenshot(HWND window, const std::filesystem::path& file);

// The updater window on a GUI thread of its own, until it closes or the object goes.
class CWindowRun {
public:
    // The window itself, showing instance as its slot number (no slot is claimed).
    CWindowRun(std::shared_ptr<IMidiServices> services, IClock& clock, int instance = 1,
               WindowFirmware firmware = {.allowPlaceholder = true});
    ~CWindowRun();
    CWindowRun(const CWindowRun&) = delete;
    CWindowRun& operator=(const CWindowRun&) = delete;

    // Starts the window through start-up instead, which claims its own slot.
    static std::unique_ptr<CWindowRun> ThroughStartup(std::shared_ptr<IMidiServices> services,
                                                      IClock& clock);

    // The window, once it is open (null when it did not open within patience).
    [[nodiscard]] HWND Window();
    [[nodiscard]] DWORD GuiThread() const { return m_nThread.load(); }
    // Whether the window's thread has ended: the dialog closed and its object with the worker
    // is gone.
    [[nodiscard]] bool WaitEnded(std::chrono::milliseconds patience = kPatience);
    // GUI-thread state, read through a call on the window's own queue.
    [[nodiscard]] bool IsBusy();

private:
    CWindowRun() = default;
    void Start(std::function<void()> body);

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    CFerdUpdatorDlg* m_pDialog = nullptr;
    bool m_bEnded = false;
    std::atomic<DWORD> m_nThread{0};
    std::thread m_Thread;
};

}  // namespace ferd::win32::test
