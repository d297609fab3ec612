// CFerdUpdatorDlg: the Windows updater window, dialog 103 from the program's resources, a second
// view of the update session beside the Qt window. It creates, wires and draws the controls; what
// it decides is the controller's (ui/updater_controller.h).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "midi/midi_services.h"
#include "ui/gui_thread.h"
#include "ui/updater_controller.h"
#include "ui/updater_controls.h"
#include "ui/win32/windows_api.h"

namespace ferd::win32 {

// How the window asks for a firmware folder. start may be empty.
using FolderChooser =
    std::function<std::optional<std::filesystem::path>(HWND owner, const std::filesystem::path&)>;
// The system's folder dialog.
[[nodiscard]] FolderChooser SystemFolderChooser();

class CFerdUpdatorDlg final : private IUpdaterControls, private IGuiThread {
public:
    // The thread that calls DoModal. As the Qt window's: services, this copy's slot number, the
    // engine's clock, what Execute writes, where the device locks live.
    CFerdUpdatorDlg(std::shared_ptr<IMidiServices> services, int instance, IClock& clock,
                    WindowFirmware firmware = {},
                    std::optional<std::filesystem::path> lockFolder = std::nullopt);
    // Releases a worker that waits for the GUI thread, then waits for it.
    ~CFerdUpdatorDlg() override;
    CFerdUpdatorDlg(const CFerdUpdatorDlg&) = delete;
    CFerdUpdatorDlg& operator=(const CFerdUpdatorDlg&) = delete;

    // The GUI thread: shows the window and runs it until Exit, Esc or the close box; false when
    // the dialog could not be created from the resources.
    bool DoModal();

    // Any thread: the window while it exists (tests drive it through its messages), else null.
    [[nodiscard]] HWND Handle() const;
    // GUI thread.
    [[nodiscard]] bool IsBusy() const { return m_Controller->IsBusy(); }

private:
    // The message that runs the calls posted from other threads.
    static constexpr UINT kRunPostedCalls = WM_APP + 1;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND window);
    void OnCommand(int id);
    void OnDestroy();
    // Exit, Esc, the close box and the session's end close the window this way.
    void CloseNow();
    // WM_QUERYENDSESSION: whether the session must wait; WM_ENDSESSION: whether it ends.
    [[nodiscard]] bool OnQueryEndSession();
    void OnEndSession(bool ending);
    void RunPostedCalls();

    // ---- IUpdaterControls -----------------------------------------------------------------------
    void SetCaption(const std::string& caption) override;
    void SetControlText(int id, const std::string& text) override;
    void SetControlEnabled(int id, bool enabled) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int position) override;
    void FillList(int id, const std::vector<std::string>& names, int selected) override;
    [[nodiscard]] int SelectedIndex(int id) const override;
    void OpenErrorBox(const std::string& text, Closed closed) override;
    void OpenQuestionBox(const std::string& text, Answered answered) override;
    void CloseQuestionBox() override;
    void OpenAboutBox(const std::string& firmware) override;
    [[nodiscard]] bool IsAboutBoxOpen() const override { return m_hAbout != nullptr; }
    void CloseBoxes() override;
    [[nodiscard]] std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& start) override;

    // ---- IGuiThread -----------------------------------------------------------------------------
    [[nodiscard]] bool IsCurrent() const override;
    void Post(std::function<void()> call) override;

    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    // The open About box, while its modal loop runs.
    HWND m_hAbout = nullptr;
    // The open question box, while its modal loop runs.
    HWND m_hQuestion = nullptr;
    // The session's end is held off with a reason the system shows.
    bool m_bBlockingShutdown = false;
    FolderChooser m_ChooseFolder = SystemFolderChooser();

    // Calls from other threads, run by kRunPostedCalls; dropped once the window has gone.
    mutable std::mutex m_PostMutex;
    HWND m_hWnd = nullptr;  // guarded by m_PostMutex for other threads
    DWORD m_nGuiThread = 0;
    std::deque<std::function<void()>> m_Posted;

    // Last: destroyed first, so that its worker is joined while the rest still exists.
    std::unique_ptr<CUpdaterController> m_Controller;
};

}  // namespace ferd::win32
