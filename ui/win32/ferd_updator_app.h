// CFerdUpdatorApp on Windows: start-up. Claims the lowest free instance slot (a named mutex),
// then runs the updater window until it closes; with every slot taken it refuses to start.
#pragma once

#include <functional>
#include <memory>

#include "engine/clock.h"
#include "midi/midi_services.h"
#include "platform/instance_slot.h"
#include "ui/updater_controller.h"

namespace ferd::win32 {

class CFerdUpdatorDlg;

// What start-up wires into the window; tests give their own.
struct AppEnvironment {
    // Called once a slot is held, so that a refused copy never touches the MIDI services.
    std::function<std::shared_ptr<IMidiServices>()> midiServices;
    // The engine's clock; the steady clock when null. Must outlive InitInstance.
    IClock* clock = nullptr;
    // What Execute writes; the built-in set, refused when it holds placeholders, by default.
    WindowFirmware firmware;
    // Tests: called on this thread with the window before it runs, and with null once it is gone.
    std::function<void(CFerdUpdatorDlg*)> onWindow;

    // The system's: WinMM, the steady clock.
    [[nodiscard]] static AppEnvironment System();
};

class CFerdUpdatorApp {
public:
    CFerdUpdatorApp() = default;

    // The GUI thread. Claims a slot and runs the window modally until it closes; shows a
    // refusal message instead when no slot is free. The process's exit code: 0 once the window
    // has closed, 1 when it never opened.
    int InitInstance(const AppEnvironment& environment);

private:
    CInstanceSlot m_hMutex;  // held until the object goes or the process ends
};

// A message box without an owner, with the program's name as its caption.
void ShowStartMessage(const std::string& text, unsigned icon);

}  // namespace ferd::win32
