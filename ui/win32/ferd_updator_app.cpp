// Start-up on Windows: the common controls, the slot search, the refusal message and the
// window's modal run.
#include "ui/win32/ferd_updator_app.h"

#include "ui/win32/ferd_updator_dlg.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/windows_api.h"
#include "ui/window_texts.h"

namespace ferd::win32 {

void ShowStartMessage(const std::string& text, unsigned icon) {
    // No owner: no window of ours exists.
    (void)::MessageBoxW(nullptr, Widen(text).c_str(), L"FerdUpdator", MB_OK | icon);
}

AppEnvironment AppEnvironment::System() {
    AppEnvironment environment;
    environment.midiServices = [] { return CreateSystemMidiServices(); };
    return environment;
}

int CFerdUpdatorApp::InitInstance(const AppEnvironment& environment) {
    // The progress bar is a common control.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    (void)::InitCommonControlsEx(&controls);

    m_hMutex = CInstanceSlot::ClaimLowest(DefaultInstanceLockFolder(), kMaxInstances);
    if (const auto& problem = m_hMutex.FolderProblem()) {
        ShowStartMessage(SlotFolderText(*problem), MB_ICONWARNING);
        return 1;
    }
    if (!m_hMutex.IsHeld()) {
        ShowStartMessage(AllSlotsTakenText(kMaxInstances), MB_ICONWARNING);
        return 1;
    }
    CSteadyClock steadyClock;
    IClock& clock = environment.clock != nullptr ? *environment.clock : steadyClock;
    std::shared_ptr<IMidiServices> services =
        environment.midiServices ? environment.midiServices() : CreateSystemMidiServices();
    {
        CFerdUpdatorDlg window(std::move(services), m_hMutex.Number(), clock, environment.firmware);
        if (environment.onWindow) {
            environment.onWindow(&window);
        }
        (void)window.DoModal();
        if (environment.onWindow) {
            environment.onWindow(nullptr);
        }
    }
    return 0;
}

}  // namespace ferd::win32
