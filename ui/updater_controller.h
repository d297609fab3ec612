// CUpdaterController: what the updater window decides, once for every toolkit. It is the view of
// the update session (ISessionView): it runs Execute's sequence, sets the control states, words
// the refusals and failures and the firmware line, and brings the worker's display operations to
// the GUI thread through the call gate. A toolkit's window creates, wires and draws the controls
// (IUpdaterControls) and hands its events here. No toolkit.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/clock.h"
#include "firmware/firmware_set.h"
#include "midi/midi_services.h"
#include "platform/wake_fd.h"
#include "session/session_view.h"
#include "session/update_progress.h"
#include "session/update_session.h"
#include "ui/gui_call_gate.h"
#include "ui/gui_thread.h"
#include "ui/port_job_thread.h"
#include "ui/updater_controls.h"

namespace ferd {

// The firmware an update writes, and whether a placeholder set may be written all the same.
struct WindowFirmware {
    std::shared_ptr<const CFirmwareSet> set = CFirmwareSet::BuiltIn();
    bool allowPlaceholder = false;
};

struct UpdaterSetup {
    // Where the ports are listed and opened.
    std::shared_ptr<IMidiServices> services;
    // This copy's slot number: the caption and the preferred port names.
    int instance = 1;
    // What Execute writes.
    WindowFirmware firmware;
    // Who holds off sleep, as the system shows it.
    std::string sleepHolder;
    // Where the device locks live (the user's lock folder at each update when not given).
    std::optional<std::filesystem::path> lockFolder;
};

class CUpdaterController final : public ISessionView {
public:
    // GUI thread. controls, gui and clock outlive the controller.
    CUpdaterController(IUpdaterControls& controls, IGuiThread& gui, IClock& clock,
                       UpdaterSetup setup);
    // Releases a worker that waits for the GUI thread, waits for the port job that runs (the
    // window has gone by then), then the session stops the reply pump and waits for the worker.
    ~CUpdaterController() override;
    CUpdaterController(const CUpdaterController&) = delete;
    CUpdaterController& operator=(const CUpdaterController&) = delete;

    // ---- The window's events, GUI thread ------------------------------------------------------
    // The controls exist: the reply pump, progress range, caption, firmware line; the port lists
    // fill once the port job thread has listed them.
    void OnInitDialog();
    // Execute: opens both ports on the port job thread, then starts an update.
    void OnExecute();
    // Rescan Device: lists the ports afresh on the port job thread, enables Execute and asks the
    // preselected ports' device who it is (the identity request only, on a thread of its own)
    // for the device line.
    void OnRescan();
    // Firmware...: asks for a folder and loads it as ChooseFirmwareFolder does.
    void OnChooseFirmware();
    // Loads folder as --firmware loads it and makes it what the next Execute writes. A folder
    // that cannot be used, or that holds test images when they are not allowed, is refused in an
    // error box and the firmware stays. False then, or while an update runs.
    bool ChooseFirmwareFolder(const std::filesystem::path& folder);
    // The About item: opens the About box.
    void OnAbout();
    // Exit, Esc or the close box. Every way of closing comes here, and the window closes when
    // close runs: at once when no update runs. While one runs, the question box asks first;
    // Continue keeps the update, Stop update aborts it, tells how it was left (status line and a
    // box) and closes the window once that box is closed. An update that ends meanwhile closes
    // the question as Continue: the window stays and shows how it ended.
    void OnCloseRequested(const std::function<void()>& close);
    // The desktop session is ending (logout, shutdown). With canWait the platform lets the window
    // ask it to wait: while an update runs, true is returned (cancel the ending) and the question
    // is asked as for Exit. Without, a running update is stopped and told as Stop update tells
    // it. Idle, false: the window goes with the session.
    bool OnSessionEnding(bool canWait, const std::function<void()>& close);
    // The window closes: every box closes, a waiting worker is released and ends without a
    // word, and the ports and the devices go on the port job thread, after the job that runs
    // (never waited for here). Display operations return at once from here.
    void OnClosing();

    // ---- State, GUI thread ----------------------------------------------------------------------
    [[nodiscard]] bool IsBusy() const { return m_Session.IsBusy(); }
    [[nodiscard]] bool IsClosing() const { return m_bClosing; }
    // Any thread. Whether a listing or an open runs on the port job thread (the controls that
    // could start another are disabled meanwhile); true until the first listing has come.
    [[nodiscard]] bool IsWorking() const { return m_bPortJob.load(); }
    // Whether the device line is waiting for an identity reply.
    [[nodiscard]] bool IsIdentifying() const { return m_Identify.joinable(); }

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
    // Worker thread: the whole update's progress for its line, brought to the GUI thread without
    // waiting for it.
    void OnUpdateEvent(const UpdateEvent& event) override;
    // The update's worker, before its first message: the warning line keeps it until the next
    // Execute (the status line's texts do not cover it).
    void OnSleepNotHeld(const std::string& warning) override;
    // The backend's watcher thread: queued, never waited for (the GUI thread may be closing the
    // port that it watches).
    void OnStranger(const std::string& warning) override;
    // Worker thread, once the update has ended.
    void OnInputLost(const std::string& warning) override;
    // Worker thread, at most once a minute: the device answers so late that the update crawls.
    void OnSlowAnswers(const SlowAnswers& slow) override;
    // The backend's watcher thread: queued, never waited for, as a stranger's warning.
    void OnServiceStalled(const std::string& warning) override;

private:
    // What a listing found, brought from the port job thread.
    struct PortListing {
        std::vector<MidiPort> outs;
        std::vector<MidiPort> ins;
        std::optional<SessionRefusal> refusal;
    };
    // GUI thread: runs job on the port job thread with the controls that could start another
    // disabled and the status line saying doing; what job returns then runs on the GUI thread.
    void RunPortJob(const std::string& doing, std::function<std::function<void()>()> job);
    // GUI thread, a port job's result: the status line as it was.
    void EndPortJob();
    // GUI thread: lists the ports on the port job thread; the device is asked next with identify.
    void ListPorts(bool identify);
    void FillPortLists(const PortListing& listing, bool identify);
    // GUI thread, once Execute's ports are taken and open (or refused): starts the update.
    void OnPortsOpened(const std::optional<SessionRefusal>& opened);
    // GUI thread, once the device line's ports are taken and open (or refused): asks the device.
    void OnIdentifyPortsOpened(unsigned generation, const std::optional<SessionRefusal>& refusal);
    // GUI thread: the status line, remembered so that a port job gives it back.
    void SetStatus(const std::string& text);
    // The port shown at a list's selected place; none when nothing is selected.
    [[nodiscard]] std::optional<MidiPort> SelectedPort(int list,
                                                       const std::vector<MidiPort>& ports) const;
    void SetPortControlsEnabled(bool enabled);
    void ShowFirmware();
    void ShowWarning(const std::string& warning);
    // Any thread: an error box with this text; returns once it is closed.
    void ShowErrorText(const std::string& text);
    // Worker thread: the update's failure in a box; returns once it is closed.
    void ShowEndOfUpdate(const std::string& text);
    // GUI thread: the worker tells the update's end in a box: it runs no more.
    void NoteUpdateEnding();
    // GUI thread, posted by the worker once the update has ended.
    void OnUpdateEnded(const UpdateOutcome& outcome);
    // GUI thread: the question box, and its answer.
    void AskToStop(const std::function<void()>& close);
    void OnStopAnswer(bool stop);
    // GUI thread: aborts the running update; its end is told, then the window closes.
    void StopUpdate();
    // GUI thread: closes the window the way the toolkit gave.
    void CloseWindow();
    // GUI thread: the whole-update line from the last progress.
    void ShowOverall(bool running);
    [[nodiscard]] CUpdateProgress::TimePoint Now() const;
    // GUI thread: asks the chosen ports' device who it is; the answer comes to ShowIdentity.
    void StartIdentify();
    // GUI thread: interrupts an identity request and waits for its thread.
    void StopIdentify();
    void ShowIdentity(unsigned generation, const IdentifyResult& result);

    IUpdaterControls& m_Controls;
    IClock& m_Clock;
    const int m_nInstance;
    const bool m_bAllowPlaceholder;
    bool m_bClosing = false;
    // Set on the GUI thread from a port job's start until its result has been taken there; set
    // from the start, since the first listing is one.
    std::atomic<bool> m_bPortJob{true};
    // GUI thread only: what the status line shows apart from a port job's words.
    std::string m_StatusShown;
    // GUI thread only: what the next Execute writes (the session holds the same set).
    std::shared_ptr<const CFirmwareSet> m_Firmware;
    // GUI thread only: the ports the lists show, place for place, as the last listing gave them.
    std::vector<MidiPort> m_OutPorts;
    std::vector<MidiPort> m_InPorts;
    // GUI thread only. From Execute until the worker tells the end (its box, UnlockControls) or
    // has ended: while it is set, closing asks first.
    bool m_bUpdateRunning = false;
    bool m_bQuestionOpen = false;
    // Stop update was chosen: the update's end is told, then the window closes.
    bool m_bStopping = false;
    // The status line holds the last update's failure or stop: Rescan clears it.
    bool m_bStatusTellsEnd = false;
    // How the toolkit closes the window, given with the close request that the question holds.
    std::function<void()> m_CloseWindow;

    // The whole update's progress: noted on the worker thread, shown on the GUI thread.
    std::mutex m_ProgressMutex;
    CUpdateProgress m_Progress;     // guarded by m_ProgressMutex
    bool m_bOverallPosted = false;  // guarded by m_ProgressMutex

    // The identity request of the device line: its thread, the wake-up that interrupts it, and
    // the number of the latest ask (a late answer to an earlier one is dropped).
    std::thread m_Identify;
    CWakeFd m_StopIdentify;
    unsigned m_nIdentifyGeneration = 0;

    // Destroyed in reverse order: the port job thread (joined after its last job) before the
    // session it uses, the session (which joins its worker) before the gate that the worker's
    // display operations go through. The identity thread is joined before any of them.
    CGuiCallGate m_Gate;
    CUpdateSession m_Session;
    CPortJobThread m_Jobs;
};

}  // namespace ferd
