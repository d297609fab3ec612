// CFerdUpdatorDlg: the updater window (dialog 103). It owns the MIDI ports, the reply pump and the
// update engine, and is the engine's host: sends go to the output port, received messages come
// from the input port, and display operations run on the GUI thread while the worker waits.
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/engine_host.h"
#include "firmware/firmware_set.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/reply_pump.h"
#include "platform/device_lock.h"
#include "platform/sleep_inhibitor.h"
#include "ui/about_dlg.h"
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

class CFerdUpdatorDlg : public QDialog, public IEngineHost {
public:
    // The system menu's About command.
    static constexpr int kAboutCommand = 0x10;

    // GUI thread. services: where the ports are listed and opened; instance: this copy's slot
    // number (caption and preferred port names); clock: the engine's waits and pauses;
    // firmware: what Execute writes.
    CFerdUpdatorDlg(std::shared_ptr<IMidiServices> services, int instance, IClock& clock,
                    WindowFirmware firmware = {}, QWidget* parent = nullptr);
    // Stops the reply pump, then waits for the worker, which by then no longer waits for this
    // thread.
    ~CFerdUpdatorDlg() override;

    // ---- Handlers, GUI thread ---------------------------------------------------------------
    // Execute: opens both ports and starts an update.
    void OnExecute();
    // Rescan Device: lists the ports afresh and enables Execute.
    void OnRescan();
    // The About item: opens the About box.
    void OnAbout();
    // Every way of closing (Exit, Esc, the close box) ends here.
    void done(int result) override;

    [[nodiscard]] int InstanceNumber() const { return m_nInstance; }
    [[nodiscard]] bool IsBusy() const { return m_Engine.IsBusy(); }
    // The About box while it is open.
    [[nodiscard]] CAboutDlg* AboutBox() const { return m_pAbout; }

    // ---- IEngineHost ---------------------------------------------------------------------------
    // Worker and dispatch thread.
    int SendSysEx(std::span<const std::uint8_t> message) override;
    // Dispatch thread.
    std::optional<std::span<const std::uint8_t>> GetFrontMessage() override;
    // Dispatch thread.
    void PopFrontMessage() override;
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

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void CreateControls();
    void AddAboutItem();
    void FillPortLists();
    void SetPortControlsEnabled(bool enabled);
    // Any thread: an error box with this text; returns once it is closed.
    void ShowErrorText(const QString& text);
    void OpenErrorBox(const QString& text, CGuiCallGate::Completion closed);
    // GUI thread: takes the chosen devices for the update about to start; an error box and
    // false when another updater has one of them.
    bool LockDevices();
    // GUI thread: opens the output, then the input; an error box that says why and false when
    // one does not open.
    bool OpenPorts();
    // GUI thread: holds off sleep for the update about to start; a warning when that fails.
    void HoldOffSleep();
    // GUI thread: once the update has ended (or the window closes).
    void AllowSleep();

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
    QPointer<CAboutDlg> m_pAbout;
    // GUI thread only. Held while an update runs; the warning fills the status line whenever
    // the update leaves it empty.
    CSleepInhibitor m_SleepLock;
    QString m_SleepWarning;
    // GUI thread only. The devices of the update, held from Execute until it has ended.
    CDeviceLockSet m_DeviceLocks;

    // Destroyed in reverse order: the pump first, then the engine (which joins its worker),
    // then the gate and last the ports that the pump and the worker used.
    CMidiInPort m_MidiIn;
    CMidiOutPort m_MidiOut;
    CGuiCallGate m_Gate;
    CUpdateEngine m_Engine;
    CReplyPump m_Pump;
};

}  // namespace ferd
