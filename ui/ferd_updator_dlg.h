// CFerdUpdatorDlg: the updater window (dialog 103), a view of its update session: it lists the
// ports, starts an update on the chosen ones and shows it; the session wires ports, pump, locks,
// sleep hold and worker. Display operations run on the GUI thread while the worker waits.
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "firmware/firmware_set.h"
#include "midi/midi_services.h"
#include "session/session_refusal.h"
#include "session/session_view.h"
#include "session/update_session.h"
#include "ui/about_dlg.h"
#include "ui/folder_chooser.h"
#include "ui/gui_call_gate.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ferd {

// The firmware an update writes, and whether a placeholder set may be written all the same.
struct WindowFirmware {
    std::shared_ptr<const CFirmwareSet> set = CFirmwareSet::BuiltIn();
    bool allowPlaceholder = false;
};

class CFerdUpdatorDlg : public QDialog, public ISessionView {
public:
    // The system menu's About command.
    static constexpr int kAboutCommand = 0x10;

    // GUI thread. services: where the ports are listed and opened; instance: this copy's slot
    // number (caption and preferred port names); clock: the engine's waits and pauses;
    // firmware: what Execute writes; lockFolder: where the device locks live (the user's lock
    // folder at each update when not given).
    CFerdUpdatorDlg(std::shared_ptr<IMidiServices> services, int instance, IClock& clock,
                    WindowFirmware firmware = {},
                    std::optional<std::filesystem::path> lockFolder = std::nullopt,
                    QWidget* parent = nullptr);
    // Releases a worker that waits for this thread, then the session stops the reply pump and
    // waits for the worker.
    ~CFerdUpdatorDlg() override;

    // ---- Handlers, GUI thread ---------------------------------------------------------------
    // Execute: opens both ports and starts an update.
    void OnExecute();
    // Rescan Device: lists the ports afresh and enables Execute.
    void OnRescan();
    // Firmware...: asks for a folder and loads it as ChooseFirmwareFolder does.
    void OnChooseFirmware();
    // Loads folder as --firmware loads it and makes it what the next Execute writes. A folder
    // that cannot be used, or that holds test images when they are not allowed, is refused in an
    // error box and the firmware stays. False then, or while an update runs.
    bool ChooseFirmwareFolder(const QString& folder);
    // Tests hand in their own chooser; the system's folder dialog otherwise.
    void SetFolderChooser(FolderChooser chooser) { m_ChooseFolder = std::move(chooser); }
    // The About item: opens the About box.
    void OnAbout();
    // Every way of closing (Exit, Esc, the close box) ends here.
    void done(int result) override;

    [[nodiscard]] int InstanceNumber() const { return m_nInstance; }
    [[nodiscard]] bool IsBusy() const { return m_Session.IsBusy(); }
    // The About box while it is open.
    [[nodiscard]] CAboutDlg* AboutBox() const { return m_pAbout; }
    // What the next Execute writes.
    [[nodiscard]] const CFirmwareSet& Firmware() const { return *m_Firmware; }

    // ---- ISessionView ---------------------------------------------------------------------------
    // Display operations: any thread; from another thread they wait until the GUI thread has
    // carried them out, and return at once once the window is closing.
    void SetStatusText(const std::string& text) override;
    void SetStepText(const std::string& text) override;
    void SetProgressRange(std::int32_t lower, std::int32_t upper) override;
    void SetProgressPos(std::int32_t position) override;
    // Waits until the user has closed the box (or the window closes); on the GUI thread it opens
    // the box and returns.
    void ShowErrorBox(ErrorId text) override;
    // Worker thread: the failure's text, and once the flash was touched, what to do next.
    void ShowFailure(const UpdateFailure& failure) override;
    void UnlockControls() override;
    void EnableExecute(bool enable) override;
    // The update's worker, before its first message: queued to the GUI thread, where the warning
    // line keeps it until the next Execute (the status line's texts do not cover it).
    void OnSleepNotHeld(const std::string& warning) override;
    // The backend's watcher thread: queued to the GUI thread.
    void OnStranger(const std::string& warning) override;
    // Worker thread, once the update has ended.
    void OnInputLost(const std::string& warning) override;

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void CreateControls();
    void AddAboutItem();
    void FillPortLists();
    void SetPortControlsEnabled(bool enabled);
    // GUI thread.
    void ShowFirmware();
    void ShowWarning(const QString& warning);
    // Any thread: an error box with this text; returns once it is closed.
    void ShowErrorText(const QString& text);
    void OpenErrorBox(const QString& text, CGuiCallGate::Completion closed);
    // GUI thread: an error box for an update that did not start.
    void ShowRefusal(const SessionRefusal& refusal);

    const int m_nInstance;
    const bool m_bAllowPlaceholder;
    bool m_bClosing = false;
    bool m_bAboutInSystemMenu = false;

    QComboBox* m_MidiInList = nullptr;
    QComboBox* m_MidiOutList = nullptr;
    QProgressBar* m_Progress = nullptr;
    QPushButton* m_ExecuteButton = nullptr;
    QPushButton* m_ExitButton = nullptr;
    QLineEdit* m_StatusEdit = nullptr;
    QPushButton* m_RescanButton = nullptr;
    QLabel* m_Picture = nullptr;
    QLineEdit* m_StepEdit = nullptr;
    QLabel* m_FirmwareLabel = nullptr;
    QPushButton* m_FirmwareButton = nullptr;
    QLabel* m_WarningLabel = nullptr;
    QPointer<CAboutDlg> m_pAbout;
    // GUI thread only: what the next Execute writes (the session holds the same set).
    std::shared_ptr<const CFirmwareSet> m_Firmware;
    FolderChooser m_ChooseFolder = SystemFolderChooser();

    // Destroyed in reverse order: the session (which joins its worker) before the gate that the
    // worker's display operations go through.
    CGuiCallGate m_Gate;
    CUpdateSession m_Session;
};

}  // namespace ferd
