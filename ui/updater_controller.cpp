// The updater window's decisions: Execute's sequence, the control states, the texts, and the
// closing order that lets a running worker end without touching the window.
#include "ui/updater_controller.h"

#include <variant>
#include <vector>

#include "engine/port_preselection.h"
#include "engine/string_table.h"
#include "platform/instance_slot.h"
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
                 .listing = PortListMode::EachDeviceOnce}) {}

CUpdaterController::~CUpdaterController() {
    // Whatever way the window went, nobody may wait for the GUI thread from here on; the
    // session, destroyed next, aborts and joins its worker.
    m_Gate.Close();
}

void CUpdaterController::OnInitDialog() {
    FillPortLists();
    // From here until the window goes, every message the device sends is dispatched as it
    // arrives, whether or not an update runs. A pump that does not start now is started again
    // by Execute, which refuses the update when it fails then too.
    (void)m_Session.StartPump();
    m_Controls.SetProgressRange(0, 100);
    m_Controls.SetProgressPos(0);
    m_Controls.SetCaption(InstanceSlotName(m_nInstance));
    ShowFirmware();
}

void CUpdaterController::FillPortLists() {
    // Out before in; each list in device-index order, unsorted, so a position is a device index.
    const auto fill = [this](int list, const std::vector<PortEntry>& entries) {
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (const PortEntry& entry : entries) {
            names.push_back(entry.name);
        }
        // -1 leaves the list without a selection when no name matches.
        m_Controls.FillList(list, names, PreselectPort(names, m_nInstance));
    };
    fill(dlg::kMidiOutList.id, m_Session.ListOutputs());
    fill(dlg::kMidiInList.id, m_Session.ListInputs());
    // A JACK server that did not answer leaves its ports out: said, with what to do.
    if (const auto hung = m_Session.ListingRefusal(PortDirection::Output)) {
        ShowWarning(ListingWarningText(*hung));
    }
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
    if (m_bClosing || m_Session.IsBusy()) {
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
    if (m_bClosing || m_Session.IsBusy()) {
        return false;
    }
    auto loaded = CFirmwareSet::LoadFolder(folder);
    if (const auto* error = std::get_if<FirmwareLoadError>(&loaded)) {
        ShowErrorText(BadFolderText(PathText(folder), error->Message()));
        return false;
    }
    auto set = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
    // Copies of the test images are no more fit for a device from a folder than built in.
    if (set->IsPlaceholder() && !m_bAllowPlaceholder) {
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
    if (m_Session.IsBusy()) {
        ShowErrorText(Text(TextId::InProgress));
        return;
    }
    // Placeholder images would leave a real device unusable: written only when asked for.
    if (m_Firmware->IsPlaceholder() && !m_bAllowPlaceholder) {
        ShowErrorText(PlaceholderRefusalText());
        return;
    }
    // A selection that is no device (-1, or a list that changed) takes no lock: opening it fails.
    const SessionPorts chosen{.out = m_Controls.SelectedIndex(dlg::kMidiOutList.id),
                              .in = m_Controls.SelectedIndex(dlg::kMidiInList.id)};
    if (const auto refusal = m_Session.LockDevices(chosen)) {
        ShowErrorText(RefusalText(*refusal));
        return;
    }
    if (const auto refusal = m_Session.OpenPorts()) {
        ShowErrorText(RefusalText(*refusal));
        return;
    }
    SetPortControlsEnabled(false);
    // The last update's warnings are old news; this one's come from here on.
    ShowWarning({});
    if (const auto refusal = m_Session.Start([](const UpdateOutcome&) {})) {
        // No worker will ever unlock the controls: say so and give them back.
        ShowErrorText(RefusalText(*refusal));
        if (!m_bClosing) {
            SetPortControlsEnabled(true);
        }
    }
}

void CUpdaterController::OnRescan() {
    if (m_bClosing) {
        return;
    }
    FillPortLists();
    m_Controls.SetControlEnabled(dlg::kExecute.id, true);
}

void CUpdaterController::OnAbout() {
    if (m_bClosing || m_Controls.IsAboutBoxOpen()) {
        return;
    }
    m_Controls.OpenAboutBox(FirmwareText(*m_Firmware));
}

void CUpdaterController::OnCloseRequested(const std::function<void()>& close) {
    // No confirmation: an update that runs ends without a word.
    close();
}

void CUpdaterController::OnClosing() {
    if (m_bClosing) {
        return;
    }
    m_bClosing = true;
    // Release a worker that waits for a display operation or an error box; from now on display
    // operations return at once, so the worker can be joined.
    m_Gate.Close();
    m_Controls.CloseBoxes();
    // The ports close, a worker waiting for a reply ends without a word, and the devices and the
    // sleep hold go at once.
    m_Session.Leave();
}

void CUpdaterController::SetStatusText(const std::string& text) {
    m_Gate.Run([this, text] { m_Controls.SetControlText(dlg::kStatus.id, text); });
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
    ShowErrorText(std::string(LoadString(text)));
}

void CUpdaterController::ShowFailure(const UpdateFailure& failure) {
    ShowErrorText(FailureBoxText(failure));
}

void CUpdaterController::ShowErrorText(const std::string& text) {
    m_Gate.RunUntilDone([this, text](CGuiCallGate::Completion closed) {
        m_Controls.OpenErrorBox(text, std::move(closed));
    });
}

void CUpdaterController::UnlockControls() {
    m_Gate.Run([this] { SetPortControlsEnabled(true); });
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

void CUpdaterController::OnSlowAnswers(const std::string& warning) {
    m_Gate.Run([this, warning] { ShowWarning(warning); });
}

void CUpdaterController::OnServiceStalled(const std::string& warning) {
    m_Gate.Post([this, warning] { ShowWarning(warning); });
}

}  // namespace ferd
