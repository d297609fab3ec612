// The updater window's decisions: Execute's sequence, the control states, the texts, and the
// closing order that lets a running worker end without touching the window.
#include "ui/updater_controller.h"

#include <system_error>
#include <variant>
#include <vector>

#include "engine/string_table.h"
#include "platform/instance_slot.h"
#include "session/firmware_load.h"
#include "ui/dialog_templates.h"
#include "ui/window_texts.h"

namespace ferd {
namespace {

namespace dlg = updater_dialog;

std::string Text(TextId id) {
    return std::string(LoadString(id));
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

CUpdaterController::CUpdaterController(IUpdaterControls& controls, IGuiThread& gui, IClock& clock,
                                       UpdaterSetup setup)
    : m_Controls(controls),
      m_Clock(clock),
      m_nInstance(setup.instance),
      m_bAllowPlaceholder(setup.firmware.allowPlaceholder),
      m_Firmware(setup.firmware.set),
      m_Gate(gui),
      m_Session(*this, clock,
                {.services = std::move(setup.services),
                 .firmware = std::move(setup.firmware.set),
                 .sleepHolder = std::move(setup.sleepHolder),
                 .lockFolder = std::move(setup.lockFolder),
                 .portsStayOpen = true,
                 .listing = PortListMode::EachDeviceOnce,
                 .instance = setup.instance}) {}

CUpdaterController::~CUpdaterController() {
    StopIdentify();
    // Whatever way the window went, nobody may wait for the GUI thread from here on; the
    // session, destroyed next, aborts and joins its worker.
    m_Gate.Close();
}

void CUpdaterController::OnInitDialog() {
    // From here until the window goes, every message the device sends is dispatched as it
    // arrives, whether or not an update runs. A pump that does not start now is started again
    // by Execute, which refuses the update when it fails then too.
    (void)m_Session.StartPump();
    m_Controls.SetProgressRange(0, 100);
    m_Controls.SetProgressPos(0);
    m_Controls.SetCaption(InstanceSlotName(m_nInstance));
    ShowFirmware();
    ListPorts(false);
}

void CUpdaterController::RunPortJob(const std::string& doing,
                                    std::function<std::function<void()>()> job) {
    m_bPortJob.store(true);
    SetPortControlsEnabled(false);
    m_Controls.SetControlText(dlg::kStatus.id, doing);
    m_Jobs.Queue([this, job = std::move(job)] {
        std::function<void()> done = job();
        // Dropped once the window is closing: nothing of it is shown then.
        m_Gate.Post([this, done = std::move(done)] {
            EndPortJob();
            done();
        });
    });
}

void CUpdaterController::EndPortJob() {
    m_bPortJob.store(false);
    m_Controls.SetControlText(dlg::kStatus.id, m_StatusShown);
}

void CUpdaterController::SetStatus(const std::string& text) {
    m_StatusShown = text;
    m_Controls.SetControlText(dlg::kStatus.id, text);
}

void CUpdaterController::ListPorts(bool identify) {
    RunPortJob(ListingPortsText(), [this, identify] {
        PortListing listing{.outs = m_Session.ListOutputs(),
                            .ins = m_Session.ListInputs(),
                            .refusal = m_Session.ListingRefusal(PortDirection::Output)};
        return std::function<void()>(
            [this, identify, listing] { FillPortLists(listing, identify); });
    });
}

void CUpdaterController::FillPortLists(const PortListing& listing, bool identify) {
    // Out before in; each list in the listing's order, unsorted, so a place is a port of it.
    const auto fill = [this](int list, const std::vector<MidiPort>& ports) {
        std::vector<std::string> names;
        names.reserve(ports.size());
        for (const MidiPort& port : ports) {
            names.push_back(port.name);
        }
        // -1 leaves the list without a selection when no name matches.
        m_Controls.FillList(list, names, m_Session.PreselectedPlace(ports));
    };
    m_OutPorts = listing.outs;
    m_InPorts = listing.ins;
    fill(dlg::kMidiOutList.id, m_OutPorts);
    fill(dlg::kMidiInList.id, m_InPorts);
    // A JACK server that did not answer leaves its ports out: said, with what to do.
    if (listing.refusal) {
        ShowWarning(ListingWarningText(*listing.refusal));
    }
    SetPortControlsEnabled(true);  // Execute too, after a Rescan
    if (identify) {
        StartIdentify();
    }
}

std::optional<MidiPort> CUpdaterController::SelectedPort(int list,
                                                         const std::vector<MidiPort>& ports) const {
    const int index = m_Controls.SelectedIndex(list);
    if (index < 0 || static_cast<std::size_t>(index) >= ports.size()) {
        return std::nullopt;
    }
    return ports[static_cast<std::size_t>(index)];
}

void CUpdaterController::SetPortControlsEnabled(bool enabled) {
    for (const ControlTemplate& control :
         {dlg::kMidiInList, dlg::kMidiOutList, dlg::kExecute, dlg::kRescan, dlg::kChooseFirmware}) {
        m_Controls.SetControlEnabled(control.id, enabled);
    }
}

void CUpdaterController::ShowFirmware() {
    m_Controls.SetControlText(dlg::kFirmware.id, FirmwareText(*m_Firmware));
}

void CUpdaterController::ShowWarning(const std::string& warning) {
    m_Controls.SetControlText(dlg::kWarning.id, warning);
}

void CUpdaterController::OnChooseFirmware() {
    if (m_bClosing || m_Session.IsBusy() || IsWorking()) {
        return;
    }
    const std::filesystem::path start = m_Firmware->Source() == FirmwareSource::Folder
                                            ? m_Firmware->FolderPath()
                                            : std::filesystem::path();
    if (const auto folder = m_Controls.ChooseFolder(start)) {
        (void)ChooseFirmwareFolder(*folder);
    }
}

bool CUpdaterController::ChooseFirmwareFolder(const std::filesystem::path& folder) {
    if (m_bClosing || m_Session.IsBusy() || IsWorking()) {
        return false;
    }
    auto loaded = LoadFirmware(folder);
    if (const auto* refusal = std::get_if<SessionRefusal>(&loaded)) {
        ShowErrorText(BadFolderText(PathText(folder), refusal->text));
        return false;
    }
    auto set = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
    // Copies of the test images are no more fit for a device from a folder than built in.
    if (PlaceholderRefusal(*set, m_bAllowPlaceholder)) {
        ShowErrorText(PlaceholderFolderText(PathText(folder)));
        return false;
    }
    m_Firmware = set;
    m_Session.SetFirmware(std::move(set));
    ShowFirmware();
    return true;
}

void CUpdaterController::OnExecute() {
    if (m_bClosing) {
        return;
    }
    // An open that is still under way counts as the update it starts.
    if (m_Session.IsBusy() || IsWorking()) {
        ShowErrorText(Text(TextId::InProgress));
        return;
    }
    // The update asks the device itself; the ports are its from here.
    if (IsIdentifying()) {
        StopIdentify();
        m_Controls.SetControlText(dlg::kDevice.id, {});
    }
    // The lists' selections are the choice; no selection takes no lock, and opening it fails.
    // Holding the devices asks no MIDI service: only the open goes to the port job thread.
    const auto prepared = m_Session.Prepare({.out = SelectedPort(dlg::kMidiOutList.id, m_OutPorts),
                                             .in = SelectedPort(dlg::kMidiInList.id, m_InPorts),
                                             .allowPlaceholder = m_bAllowPlaceholder});
    if (const auto* refusal = std::get_if<SessionRefusal>(&prepared)) {
        ShowErrorText(RefusalText(*refusal));
        return;
    }
    RunPortJob(OpeningPortsText(), [this] {
        std::optional<SessionRefusal> refusal = m_Session.OpenPorts();  // closes the last ones
        return std::function<void()>([this, refusal] { OnPortsOpened(refusal); });
    });
}

void CUpdaterController::OnPortsOpened(const std::optional<SessionRefusal>& opened) {
    if (m_bClosing) {
        return;
    }
    if (opened) {
        SetPortControlsEnabled(true);
        ShowErrorText(RefusalText(*opened));
        return;
    }
    // The last update's warnings, failure and progress are old news; this one's come from here.
    ShowWarning({});
    m_bStatusTellsEnd = false;
    {
        const std::lock_guard lock(m_ProgressMutex);
        m_Progress = {};
    }
    m_Controls.SetControlText(dlg::kOverall.id, {});
    m_bUpdateRunning = true;
    m_bStopping = false;
    if (const auto refusal = m_Session.Start([this](const UpdateOutcome& outcome) {
            m_Gate.Post([this, outcome] { OnUpdateEnded(outcome); });
        })) {
        m_bUpdateRunning = false;
        // No worker will ever unlock the controls: say so and give them back.
        ShowErrorText(RefusalText(*refusal));
        if (!m_bClosing) {
            SetPortControlsEnabled(true);
        }
    }
}

void CUpdaterController::NoteUpdateEnding() {
    m_bUpdateRunning = false;
    // The update has ended: the question about stopping it no longer applies.
    if (m_bQuestionOpen) {
        m_Controls.CloseQuestionBox();
    }
}

void CUpdaterController::OnUpdateEnded(const UpdateOutcome& outcome) {
    // An Execute that came between the worker's end and this post runs a new update: its running
    // state is not this one's to end.
    if (!m_Session.IsBusy()) {
        NoteUpdateEnding();
    }
    ShowOverall(false);
    if (!m_bStopping) {
        return;
    }
    if (outcome.result != UpdateOutcome::Result::Aborted) {
        CloseWindow();  // it ended on its own just then, and has said how
        return;
    }
    SetStatus(StoppedStatusText(outcome));
    m_bStatusTellsEnd = true;
    m_Controls.OpenErrorBox(StoppedBoxText(outcome), [this] { CloseWindow(); });
}

void CUpdaterController::AskToStop(const std::function<void()>& close) {
    m_CloseWindow = close;
    if (m_bQuestionOpen) {
        return;
    }
    m_bQuestionOpen = true;
    m_Controls.OpenQuestionBox(StopQuestionText(), [this](bool stop) { OnStopAnswer(stop); });
}

void CUpdaterController::OnStopAnswer(bool stop) {
    m_bQuestionOpen = false;
    if (m_bClosing || !stop) {
        return;  // Continue: the update goes on
    }
    if (!m_bUpdateRunning) {
        CloseWindow();  // it ended meanwhile: nothing is left to stop
        return;
    }
    StopUpdate();
}

void CUpdaterController::StopUpdate() {
    m_bStopping = true;
    SetStatus(StoppingText());
    // The worker ends at its next wait without a word; its end comes to OnUpdateEnded.
    m_Session.Abort();
}

void CUpdaterController::CloseWindow() {
    if (m_bClosing) {
        return;
    }
    if (const auto close = std::move(m_CloseWindow)) {
        close();
    }
}

void CUpdaterController::OnRescan() {
    // Disabled while an update runs or the ports are opened: its ports and its device are the
    // update's.
    if (m_bClosing || m_Session.IsBusy() || IsWorking()) {
        return;
    }
    StopIdentify();  // its thread uses the ports that the lists are read from
    if (m_bStatusTellsEnd) {
        SetStatus({});
        m_bStatusTellsEnd = false;
    }
    ListPorts(true);
}

void CUpdaterController::StartIdentify() {
    StopIdentify();
    // Never beside an update: its ports and its device are the update's.
    if (m_bUpdateRunning || m_Session.IsBusy() || !m_StopIdentify.Valid()) {
        return;
    }
    const unsigned generation = ++m_nIdentifyGeneration;
    // Taken and opened as for an update: an identity request in the middle of another updater's
    // update would be answered there and taken for an answer of its own.
    const SessionPorts chosen{.out = SelectedPort(dlg::kMidiOutList.id, m_OutPorts),
                              .in = SelectedPort(dlg::kMidiInList.id, m_InPorts)};
    RunPortJob(OpeningPortsText(), [this, generation, chosen] {
        std::optional<SessionRefusal> refusal = m_Session.LockDevices(chosen);
        if (!refusal) {
            refusal = m_Session.OpenPorts();
        }
        if (refusal) {
            m_Session.ReleaseDevices();
        }
        return std::function<void()>(
            [this, generation, refusal] { OnIdentifyPortsOpened(generation, refusal); });
    });
}

void CUpdaterController::OnIdentifyPortsOpened(unsigned generation,
                                               const std::optional<SessionRefusal>& refusal) {
    if (m_bClosing) {
        return;
    }
    SetPortControlsEnabled(true);
    if (refusal) {
        m_Controls.SetControlText(dlg::kDevice.id, DeviceRefusalText(*refusal));
        return;
    }
    m_Controls.SetControlText(dlg::kDevice.id, AskingDeviceText());
    m_StopIdentify.Clear();
    try {
        // Only the wait for the reply runs here: the GUI thread never waits for the device.
        m_Identify = std::thread([this, generation] {
            const IdentifyResult result =
                m_Session.Identify(kIdentifyLimit, m_StopIdentify.Waitable());
            m_Gate.Post([this, generation, result] { ShowIdentity(generation, result); });
        });
    } catch (const std::system_error&) {
        m_Session.ReleaseDevices();
        m_Controls.SetControlText(dlg::kDevice.id, {});
    }
}

void CUpdaterController::StopIdentify() {
    if (m_Identify.joinable()) {
        m_StopIdentify.Raise();
        m_Identify.join();
        m_Session.ReleaseDevices();
    }
}

void CUpdaterController::ShowIdentity(unsigned generation, const IdentifyResult& result) {
    if (generation != m_nIdentifyGeneration || !m_Identify.joinable()) {
        return;  // an ask that was interrupted: the line is another's now
    }
    m_Identify.join();  // it has posted this as its last act
    m_Session.ReleaseDevices();
    if (const auto text = DeviceLineText(result)) {
        m_Controls.SetControlText(dlg::kDevice.id, *text);
    }
}

void CUpdaterController::OnAbout() {
    if (m_bClosing || m_Controls.IsAboutBoxOpen()) {
        return;
    }
    m_Controls.OpenAboutBox(FirmwareText(*m_Firmware));
}

void CUpdaterController::OnCloseRequested(const std::function<void()>& close) {
    // Idle, or asked twice once Stop update was chosen: at once.
    if (m_bClosing || !m_bUpdateRunning || m_bStopping) {
        close();
        return;
    }
    AskToStop(close);
}

bool CUpdaterController::OnSessionEnding(bool canWait, const std::function<void()>& close) {
    if (m_bClosing || !m_bUpdateRunning) {
        return false;
    }
    if (canWait) {
        // Asked once the platform's message has been answered: a box must not hold it up.
        m_Gate.Post([this, close] {
            if (!m_bClosing && m_bUpdateRunning) {
                AskToStop(close);
            }
        });
        return true;
    }
    // The session goes whatever the answer: stopped now, the worker ends between two requests
    // and the ports close, rather than the process being cut off in the middle.
    m_CloseWindow = close;
    if (m_bQuestionOpen) {
        m_Controls.CloseQuestionBox();
    }
    if (!m_bStopping) {
        StopUpdate();
    }
    return false;
}

void CUpdaterController::OnClosing() {
    if (m_bClosing) {
        return;
    }
    m_bClosing = true;
    StopIdentify();
    // Release a worker that waits for a display operation or an error box; from now on display
    // operations return at once, so the worker can be joined.
    m_Gate.Close();
    m_Controls.CloseBoxes();
    // A worker waiting for a reply ends without a word. The ports close, and the devices and the
    // sleep hold go, on the port job thread: a close that the MIDI service holds for seconds, or
    // an open still under way there, must not keep the window.
    m_Session.Abort();
    m_Jobs.Queue([this] { m_Session.Leave(); });
}

void CUpdaterController::SetStatusText(const std::string& text) {
    m_Gate.Run([this, text] { SetStatus(text); });
}

void CUpdaterController::SetStepText(const std::string& text) {
    m_Gate.Run([this, text] { m_Controls.SetControlText(dlg::kStep.id, text); });
}

void CUpdaterController::SetProgressRange(std::int32_t lower, std::int32_t upper) {
    m_Gate.Run([this, lower, upper] { m_Controls.SetProgressRange(lower, upper); });
}

void CUpdaterController::SetProgressPos(std::int32_t position) {
    m_Gate.Run([this, position] { m_Controls.SetProgressPos(position); });
}

void CUpdaterController::ShowErrorBox(ErrorId text) {
    ShowEndOfUpdate(std::string(LoadString(text)));
}

void CUpdaterController::ShowFailure(const UpdateFailure& failure) {
    const std::string text = FailureText(failure);
    // Kept in the status line after the box, until the next Execute or Rescan.
    m_Gate.Run([this, text] {
        SetStatus(text);
        m_bStatusTellsEnd = true;
    });
    ShowEndOfUpdate(FailureBoxText(failure));
}

void CUpdaterController::ShowErrorText(const std::string& text) {
    m_Gate.RunUntilDone([this, text](CGuiCallGate::Completion closed) {
        m_Controls.OpenErrorBox(text, std::move(closed));
    });
}

void CUpdaterController::ShowEndOfUpdate(const std::string& text) {
    m_Gate.RunUntilDone([this, text](CGuiCallGate::Completion closed) {
        NoteUpdateEnding();  // the worker's failure, after which it sends nothing
        m_Controls.OpenErrorBox(text, std::move(closed));
    });
}

void CUpdaterController::UnlockControls() {
    m_Gate.Run([this] {
        m_bUpdateRunning = false;
        SetPortControlsEnabled(true);
    });
}

void CUpdaterController::OnUpdateEvent(const UpdateEvent& event) {
    if (!std::holds_alternative<ProgressEvent>(event) &&
        !std::holds_alternative<PhaseEvent>(event)) {
        return;
    }
    bool post = false;
    {
        const std::lock_guard lock(m_ProgressMutex);
        m_Progress.Note(event, Now());
        post = std::holds_alternative<ProgressEvent>(event) && !m_bOverallPosted;
        m_bOverallPosted = m_bOverallPosted || post;
    }
    // One call queued at a time: the worker never waits for the line, and a busy GUI thread
    // shows the latest figures, not every block's.
    if (post) {
        m_Gate.Post([this] { ShowOverall(true); });
    }
}

void CUpdaterController::ShowOverall(bool running) {
    std::string text;
    {
        const std::lock_guard lock(m_ProgressMutex);
        m_bOverallPosted = false;
        text = OverallText(m_Progress, Now(), running);
    }
    m_Controls.SetControlText(dlg::kOverall.id, text);
}

CUpdateProgress::TimePoint CUpdaterController::Now() const {
    return CUpdateProgress::TimePoint(m_Clock.Now());
}

void CUpdaterController::EnableExecute(bool enable) {
    m_Gate.Run([this, enable] { m_Controls.SetControlEnabled(dlg::kExecute.id, enable); });
}

void CUpdaterController::OnSleepNotHeld(const std::string& warning) {
    m_Gate.Run([this, warning] { ShowWarning(warning); });
}

void CUpdaterController::OnStranger(const std::string& warning) {
    m_Gate.Post([this, warning] { ShowWarning(warning); });
}

void CUpdaterController::OnInputLost(const std::string& warning) {
    m_Gate.Run([this, warning] { ShowWarning(warning); });
}

void CUpdaterController::OnSlowAnswers(const SlowAnswers& slow) {
    m_Gate.Run([this, warning = SlowAnswersText(slow)] { ShowWarning(warning); });
}

void CUpdaterController::OnServiceStalled(const std::string& warning) {
    m_Gate.Post([this, warning] { ShowWarning(warning); });
}

}  // namespace ferd
